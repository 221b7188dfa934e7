// Stands first on the device library's include path: every Qt Widgets
// header, however it is spelled, reaches this file, and the device library
// must never need a widget.
#error "quilo_devices includes a Qt Widgets header"
