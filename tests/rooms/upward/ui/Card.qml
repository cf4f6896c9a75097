import QtQuick
import Kivo.Screens
Item {}
