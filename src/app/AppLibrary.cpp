// The app library (deliverable "App") is made of the rooms' static libraries,
// taken whole; this file gives the shared library a source of its own.
//
// Each room's QML module is built without a plugin: its types register
// themselves when the library loads and its qmldir and compiled QML sit in
// the library's resources under qrc:/qt/qml/Kivo/<Room>/, so no static plugin
// needs importing (see docs/architecture.md).
