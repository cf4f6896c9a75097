import QtQuick
import Kivo.Ui
import Kivo.Screens

// The shell's account page: who is signed in and on which plan, "Security"
// with the adult-mode and default-player tiles (and the error under them),
// "Sign Out", the help note and the version, in one scrolling column with
// 32 px margins. The adult-mode tile asks for the PIN in AdultPinDialog; the
// player tile offers PlayerEngineSheet. The rules are AccountPageController's.
FocusScope {
    id: screen
    objectName: "accountScreen"

    readonly property AccountPageController account: page

    AccountPageController {
        id: page
    }

    Flickable {
        id: scroller
        objectName: "accountScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 32
            y: 32
            width: Math.min(scroller.width - 64, 760)

            Text {
                objectName: "accountTitle"
                text: qsTr("Account & Security")
                color: Theme.text
                font.pixelSize: 24
                font.weight: Font.DemiBold
                bottomPadding: 20
            }

            // The avatar, with the name, e-mail and plan beside it (under it
            // when the page is narrow).
            Flow {
                id: profile
                width: parent.width
                spacing: 20

                RoundedClip {
                    width: 92
                    height: 92
                    radius: 46
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.serverBadge
                    }
                    Icon {
                        objectName: "avatarIcon"
                        anchors.centerIn: parent
                        visible: avatar.showsPlaceholder
                        glyph: Icons.person
                        size: 52
                        color: Theme.textMuted
                    }
                    RemoteImage {
                        id: avatar
                        objectName: "avatarImage"
                        anchors.fill: parent
                        visible: !showsPlaceholder
                        source: page.avatar
                    }
                }
                Column {
                    width: Math.min(implicitWidth, profile.width)
                    Text {
                        objectName: "profileName"
                        text: page.displayName
                        color: Theme.text
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        bottomPadding: 6
                    }
                    Text {
                        objectName: "profileEmail"
                        text: page.email
                        color: Theme.textMuted
                        font.pixelSize: 15
                        bottomPadding: 8
                    }
                    StatusPill {
                        objectName: "planChip"
                        text: page.plan
                        accent: page.premium
                    }
                }
            }
            Item { width: 1; height: 24 }

            Text {
                text: qsTr("Security")
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
                bottomPadding: 12
            }
            AccountTile {
                id: adultTile
                objectName: "adultModeTile"
                width: parent.width
                glyph: Icons.lock
                title: qsTr("Adult Mode")
                subtitle: page.adultSubtitle
                pillText: page.adultPill
                pillAccent: page.adultPillAccent
                busy: page.adultLoading
                selectable: page.adultSelectable
                onSelected: if (page.toggleAdult()) pinDialog.open()
            }
            Item { width: 1; height: 12 }
            AccountTile {
                id: playerTile
                objectName: "playerTile"
                width: parent.width
                glyph: Icons.play
                title: qsTr("Default Player")
                subtitle: page.engineDescription
                pillText: page.engineLabel
                busy: page.engineBusy
                selectable: !page.engineBusy
                onSelected: engineSheet.open()
            }
            Text {
                objectName: "accountError"
                visible: page.errorMessage.length > 0
                width: parent.width
                topPadding: 8
                text: page.errorMessage
                color: Theme.error
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            SignOutTile {
                width: Math.min(320, parent.width)
                onSelected: page.signOut()
            }
            Text {
                objectName: "helpNote"
                width: parent.width
                topPadding: 16
                text: qsTr("Need help? Visit settings on the main Kivo app to manage your subscription, payment methods, and parental controls.")
                color: Theme.textDim
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "versionLine"
                topPadding: 12
                text: page.versionLine
                color: Theme.textDim
                font.pixelSize: 12
            }
        }
    }

    AdultPinDialog {
        id: pinDialog
        anchors.fill: parent
        onPinEntered: (pin) => page.submitPin(pin)
    }
    PlayerEngineSheet {
        id: engineSheet
        anchors.fill: parent
        account: page
        onEngineChosen: (engine) => page.chooseEngine(engine)
    }
}
