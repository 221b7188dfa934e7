// placeholder so the library has a source until the classes land
namespace quilo_placeholder { int unused = 0; }
