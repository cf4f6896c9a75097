pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens

// "Default Player": one option per engine (built-in, then mpv-based) with
// its icon, name and description; the current one carries a check mark and
// a highlighted border. Choosing an option closes the dialog and hands the
// engine over (`engineChosen`); Escape or a click outside close it handing
// nothing. The focus starts on the current engine and goes back to whatever
// opened the dialog.
ChooserSheet {
    id: sheet
    title: qsTr("Default Player")
    objectName: "playerEngineSheet"
    required property AccountPageController account
    centred: true
    panelWidth: 520
    panelTop: 16
    contentHeight: body.implicitHeight

    signal engineChosen(int engine)

    function open() {
        show()
        const current = options.itemAt(sheet.account.engine)
        if (current)
            current.forceActiveFocus()
    }

    Column {
        id: body
        width: sheet.innerWidth
        spacing: 12

        Label {
            bottomPadding: 4
            text: sheet.title
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        Repeater {
            id: options
            model: sheet.account.engineCount()
            delegate: FocusableTile {
                id: option
                required property int index
                readonly property bool current: index === sheet.account.engine
                objectName: "engineOption" + index
                Accessible.role: Accessible.RadioButton
                Accessible.name: sheet.account.engineLabelAt(index)
                Accessible.description: sheet.account.engineDescriptionAt(index)
                Accessible.checkable: true
                Accessible.checked: current
                width: body.width
                height: 76
                radius: 14
                focusedScale: 1
                onSelected: {
                    sheet.close()
                    sheet.engineChosen(index)
                }

                Rectangle {
                    anchors.fill: parent
                    radius: option.radius
                    color: option.current ? Theme.optionChosen : Theme.serverRow
                    border.color: option.current ? Theme.accent : Theme.serverRowBorder
                    border.width: option.current ? 1.5 : 1
                }
                Icon {
                    id: engineIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: option.index === 0 ? Icons.tv : Icons.stream
                    size: 28
                    color: Theme.text
                }
                Column {
                    anchors.left: engineIcon.right
                    anchors.leftMargin: 16
                    anchors.right: mark.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        width: parent.width
                        text: sheet.account.engineLabelAt(option.index)
                        color: Theme.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: sheet.account.engineDescriptionAt(option.index)
                        color: Theme.textMuted
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                }
                Icon {
                    id: mark
                    objectName: "engineCheck"
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    visible: option.current
                    glyph: Icons.check
                    size: 24
                    color: Theme.accent
                }
            }
        }
    }
}
