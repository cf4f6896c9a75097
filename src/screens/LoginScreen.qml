import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Kivo.Ui
import Kivo.Account

// The e-mail and password form shown to a viewer who is not signed in.
Rectangle {
    id: screen
    objectName: "loginScreen"
    color: Theme.background

    required property LoginForm form
    // Space taken at the bottom by an on-screen keyboard, if any.
    readonly property real bottomInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0  // qmllint disable type

    function submit() {
        form.email = emailField.text
        form.password = passwordField.text
        form.rememberMe = rememberBox.checked
        form.submit()
    }

    Component.onCompleted: {
        form.start()
        // After the first frame the e-mail field takes focus.
        Qt.callLater(function() { emailField.forceActiveFocus() })  // qmllint disable type
    }

    Connections {
        target: screen.form
        function onPrefilled() {
            emailField.text = screen.form.email
            passwordField.text = screen.form.password
            emailField.cursorPosition = emailField.length
            passwordField.cursorPosition = passwordField.length
        }
    }

    // Red and purple glows.
    Shape {
        anchors.fill: parent
        opacity: 0.55
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: screen.width * 0.15; centerY: screen.height * 0.2
                centerRadius: screen.width * 0.45
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: Theme.glowAccent }
                GradientStop { position: 1; color: Theme.glowAccentClear }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: screen.width * 0.85; centerY: screen.height * 0.85
                centerRadius: screen.width * 0.5
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: Theme.glowSecondary }
                GradientStop { position: 1; color: Theme.glowSecondaryClear }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.bottomMargin: screen.bottomInset
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 220 } }
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: card
            width: Math.min(540, scroller.width - 48)
            height: Math.max(scroller.height * 0.6, column.implicitHeight + 72)
            anchors.centerIn: parent
            radius: 24
            color: Theme.panel
            border.color: Theme.hairlineFaint

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: 36
                spacing: 14

                RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 40; Layout.preferredHeight: 40
                        radius: 10
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.accent }
                            GradientStop { position: 1; color: Theme.secondary }
                        }
                        // Television icon.
                        Rectangle {
                            anchors.centerIn: parent; anchors.verticalCenterOffset: -2
                            width: 22; height: 15; radius: 3
                            color: "transparent"; border.color: Theme.textOnAccent; border.width: 2
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom; anchors.bottomMargin: 8
                            width: 10; height: 2; radius: 1; color: Theme.textOnAccent
                        }
                    }
                    Label { text: qsTr("Kivo TV"); font.bold: true; font.pixelSize: 20; color: Theme.text }
                }

                Label {
                    Layout.topMargin: 10
                    text: qsTr("Welcome back")
                    font.pixelSize: 32; font.bold: true
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Pick up where you left off and keep streaming.")
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                }

                FieldLabel { text: qsTr("Email"); Layout.topMargin: 12 }
                KivoTextField {
                    id: emailField
                    objectName: "emailField"
                    Accessible.name: qsTr("Email")
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    placeholderText: qsTr("you@example.com")
                    KeyNavigation.down: passwordField
                    KeyNavigation.tab: passwordField
                    onTextEdited: screen.form.email = text
                    onAccepted: passwordField.forceActiveFocus()
                }
                FieldError { text: screen.form.emailError; objectName: "emailError" }

                FieldLabel { text: qsTr("Password") }
                KivoTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Accessible.name: qsTr("Password")
                    Layout.fillWidth: true
                    echoMode: screen.form.obscurePassword ? TextInput.Password : TextInput.Normal
                    rightPadding: eye.width + 12
                    KeyNavigation.up: emailField
                    KeyNavigation.down: rememberBox
                    KeyNavigation.tab: rememberBox
                    onTextEdited: screen.form.password = text
                    onAccepted: screen.submit()
                    ToolButton {
                        id: eye
                        objectName: "eyeButton"
                        anchors.right: parent.right; anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        focusPolicy: Qt.NoFocus
                        text: screen.form.obscurePassword ? qsTr("Show") : qsTr("Hide")
                        font.pixelSize: 13
                        palette.buttonText: Theme.textMuted
                        onClicked: screen.form.obscurePassword = !screen.form.obscurePassword
                    }
                }
                FieldError { text: screen.form.passwordError; objectName: "passwordError" }

                CheckBox {
                    id: rememberBox
                    objectName: "rememberMe"
                    text: qsTr("Remember me")
                    checked: screen.form.rememberMe
                    // Every change of the box counts: click, Space, Enter
                    // (toggle() does not emit toggled) or code.
                    onCheckedChanged: screen.form.rememberMe = checked
                    KeyNavigation.up: passwordField
                    KeyNavigation.down: signIn
                    KeyNavigation.tab: signIn
                    Keys.onReturnPressed: toggle()
                    Keys.onEnterPressed: toggle()
                }

                Button {
                    id: signIn
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    text: qsTr("Sign In")
                    font.bold: true; font.pixelSize: 18
                    KeyNavigation.up: rememberBox
                    Keys.onReturnPressed: screen.submit()
                    Keys.onEnterPressed: screen.submit()
                    onClicked: screen.submit()
                    background: Rectangle {
                        radius: 14
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.primary }
                            GradientStop { position: 1; color: Theme.secondary }
                        }
                        border.color: Theme.textOnAccent
                        border.width: signIn.activeFocus ? 2 : 0
                    }
                }

                Label {
                    objectName: "loginError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: screen.form.errorMessage
                    color: Theme.error
                    wrapMode: Text.WordWrap
                }

                Item { Layout.fillHeight: true }
            }
        }
    }

    component FieldLabel: Label {
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 1.6
        font.pixelSize: 12
        font.bold: true
        color: Theme.textMuted
    }
    component FieldError: Label {
        Layout.fillWidth: true
        visible: text.length > 0
        color: Theme.error
        font.pixelSize: 13
    }
}
