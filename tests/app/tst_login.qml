// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Screens
import Kivo.App

Item {
    id: root
    width: 1280; height: 720

    Component { id: loginComponent; LoginScreen { anchors.fill: parent; form: App.newLoginForm() } }

    TestCase {
        name: "LoginScreen"
        when: windowShown

        function child(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = child(item.children[i], name)
                if (hit) return hit
            }
            return null
        }

        function open(remember, email, password) {
            Backend.reset(remember, email || "", password || "")
            var screen = createTemporaryObject(loginComponent, root)
            verify(screen)
            // Prefill runs after the first frame.
            tryCompare(screen.form, "rememberMe", remember === undefined ? true : remember)
            wait(20)
            return screen
        }

        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keySequence(text[i] === " " ? "Space" : text[i])
        }

        function test_emptyAtFirstStart() {
            var screen = open(undefined)
            compare(child(screen, "emailField").text, "")
            compare(child(screen, "passwordField").text, "")
            verify(child(screen, "rememberMe").checked)
            tryVerify(function() { return child(screen, "emailField").activeFocus })
        }

        function test_prefill_data() {
            return [
                { tag: "remembered", remember: true, email: "ada@kivo.tv", password: "secret1",
                  shownEmail: "ada@kivo.tv", shownPassword: "secret1" },
                { tag: "remember-me off empties both", remember: false, email: "ada@kivo.tv", password: "secret1",
                  shownEmail: "", shownPassword: "" },
            ]
        }
        function test_prefill(data) {
            var screen = open(data.remember, data.email, data.password)
            tryCompare(child(screen, "emailField"), "text", data.shownEmail)
            compare(child(screen, "passwordField").text, data.shownPassword)
            compare(child(screen, "rememberMe").checked, data.remember)
            var email = child(screen, "emailField")
            compare(email.cursorPosition, email.length)
        }

        function test_validation_data() {
            return [
                { tag: "both empty", email: "", password: "", emailError: "Email is required", passwordError: "Password is required" },
                { tag: "no at sign", email: "ada.kivo.tv", password: "secret1", emailError: "Enter a valid email address", passwordError: "" },
                { tag: "five characters", email: "a@b", password: "12345", emailError: "", passwordError: "Use at least 6 characters" },
            ]
        }
        function test_validation(data) {
            var screen = open(undefined)
            type(child(screen, "emailField"), data.email)
            type(child(screen, "passwordField"), data.password)
            mouseClick(child(screen, "signInButton"))
            compare(child(screen, "emailError").text, data.emailError)
            compare(child(screen, "passwordError").text, data.passwordError)
            compare(Backend.lastLogin().length, 0)
        }

        function test_submitTrimsEmailNotPassword() {
            var screen = open(undefined)
            type(child(screen, "emailField"), "  @  ")
            type(child(screen, "passwordField"), " 12345 ")
            // Done action of the password field submits.
            child(screen, "passwordField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Backend.lastLogin().length === 4 })
            var call = Backend.lastLogin()
            compare(call[2], "@")
            compare(call[3], " 12345 ")
        }

        // However the box changes, the form holds and submits its state.
        function test_rememberMeFollowsTheBox_data() {
            return [
                { tag: "Enter", action: "keys", keys: [Qt.Key_Enter], expected: false },
                { tag: "Return", action: "keys", keys: [Qt.Key_Return], expected: false },
                { tag: "Space", action: "keys", keys: [Qt.Key_Space], expected: false },
                { tag: "Enter then Space", action: "keys", keys: [Qt.Key_Enter, Qt.Key_Space], expected: true },
                { tag: "Return twice", action: "keys", keys: [Qt.Key_Return, Qt.Key_Return], expected: true },
                { tag: "click", action: "click", expected: false },
                { tag: "set from code", action: "set", expected: false },
            ]
        }
        function test_rememberMeFollowsTheBox(data) {
            var screen = open(undefined)
            type(child(screen, "emailField"), "ada@kivo.tv")
            type(child(screen, "passwordField"), "secret1")
            var box = child(screen, "rememberMe")
            verify(box.checked)
            if (data.action === "click") {
                mouseClick(box)
            } else if (data.action === "set") {
                box.checked = false
            } else {
                box.forceActiveFocus()
                for (var i = 0; i < data.keys.length; ++i)
                    keyClick(data.keys[i])
            }
            compare(box.checked, data.expected)
            compare(screen.form.rememberMe, data.expected)
            mouseClick(child(screen, "signInButton"))
            tryVerify(function() { return Backend.lastLogin().length === 4 })
            tryVerify(function() { return Backend.storedRememberMe() === data.expected },
                      5000, "stored remember-me flag")
        }

        function test_keyboardOrder() {
            var screen = open(undefined)
            var email = child(screen, "emailField")
            tryVerify(function() { return email.activeFocus })
            keyClick(Qt.Key_Tab)
            verify(child(screen, "passwordField").activeFocus)
            keyClick(Qt.Key_Down)
            verify(child(screen, "rememberMe").activeFocus)
            keyClick(Qt.Key_Down)
            verify(child(screen, "signInButton").activeFocus)
        }

        function test_errorShownFromSession() {
            var screen = open(undefined)
            Backend.failNextLogin("Invalid email or password")
            type(child(screen, "emailField"), "ada@kivo.tv")
            type(child(screen, "passwordField"), "wrongpw")
            mouseClick(child(screen, "signInButton"))
            tryCompare(child(screen, "loginError"), "text", "Unexpected error: Invalid email or password")
        }
    }
}
