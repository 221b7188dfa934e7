// Linked with the whole device library and without Qt Widgets: a widget
// class used anywhere in that library leaves its symbols unresolved here.
int main()
{
    return 0;
}
