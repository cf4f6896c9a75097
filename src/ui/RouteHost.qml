import QtQuick
import QtQuick.Controls
import Kivo.Ui

// Shows the pages pushed over the shell, newest on top. While a page shows,
// focus stays inside it; an Escape or Back key the page does not take pops it.
Item {
    id: host
    visible: Routes.depth > 0
    Traversal.trap: true

    StackView {
        id: stack
        anchors.fill: parent
        focus: true
        pushEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        }
        pushExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.InCubic }
        }
        popEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.InCubic }
        }
    }

    Connections {
        target: Routes
        function onPushRequested(page: Component, properties: var) {
            FocusTraversal.focusInside(stack.push(page, properties))
        }
        function onPopRequested(count: int) {
            if (count >= stack.depth)
                stack.clear(StackView.PopTransition)
            else
                for (let i = 0; i < count; ++i)
                    stack.pop()
        }
    }

    Keys.onEscapePressed: (event) => { Routes.pop(); event.accepted = true }
    Keys.onBackPressed: (event) => { Routes.pop(); event.accepted = true }
}
