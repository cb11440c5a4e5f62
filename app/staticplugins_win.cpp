// The Windows build links Qt statically: the platform integration and the
// "WindowsVista" style are plugins that must be imported by name.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
