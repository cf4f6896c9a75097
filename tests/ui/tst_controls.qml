// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui

Item {
    id: root
    width: 800
    height: 600

    property bool loading: false
    property string errorText: ""

    Component {
        id: asyncComponent
        AsyncValueView {
            anchors.fill: parent
            loading: root.loading
            errorText: root.errorText
            dataComponent: Text {
                objectName: "data"
                text: "the value"
            }
        }
    }
    Component {
        id: customErrorComponent
        Text {
            objectName: "customError"
            text: "custom"
        }
    }
    Component {
        id: retryComponent
        RetryPanel {
            anchors.fill: parent
            message: "Something went wrong. Please try again."
        }
    }
    Component {
        id: backComponent
        BackChip {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component {
        id: arcComponent
        ProgressArc {
            width: 24
            height: 24
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var hit = findNamed(item.children[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }

        function test_asyncValueStates() {
            root.loading = true;
            root.errorText = "";
            var view = createTemporaryObject(asyncComponent, root);
            compare(view.status, AsyncValueView.Loading);
            verify(findNamed(view.item, "loadingRing"));

            // Loading wins over an earlier error: a retry shows progress.
            root.errorText = "ApiException(statusCode: 500, message: Boom, body: null)";
            compare(view.status, AsyncValueView.Loading);
            root.loading = false;
            compare(view.status, AsyncValueView.Failed);
            compare(findNamed(view.item, "errorText").text, root.errorText);

            view.errorComponent = customErrorComponent;
            compare(view.item.objectName, "customError");

            root.errorText = "";
            compare(view.item.objectName, "data");
            compare(view.item.text, "the value");
        }

        function test_retryPanel() {
            var panel = createTemporaryObject(retryComponent, root);
            var spy = createTemporaryObject(spyComponent, root, { target: panel, signalName: "retry" });
            compare(findNamed(panel, "retryMessage").text, "Something went wrong. Please try again.");
            verify(panel.button.activeFocusOnTab);
            panel.button.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(spy.count, 1);
            mouseClick(panel.button);
            compare(spy.count, 2);
        }

        // Progress rings turn in steps, all together; one hidden or stopped
        // stays where it is.
        function test_progressArcsTurnTogether() {
            var first = createTemporaryObject(arcComponent, root);
            var second = createTemporaryObject(arcComponent, root);
            var hidden = createTemporaryObject(arcComponent, root, { visible: false });
            var stopped = createTemporaryObject(arcComponent, root, { running: false });
            var hiddenAt = hidden.rotation, stoppedAt = stopped.rotation;
            var start = first.rotation;
            tryVerify(() => first.rotation !== start, 1000);
            compare(second.rotation, first.rotation);
            compare(first.rotation % 30, 0);
            compare(hidden.rotation, hiddenAt);
            compare(stopped.rotation, stoppedAt);
            hidden.visible = true;
            compare(hidden.rotation, first.rotation);
            first.running = false;
            var held = first.rotation;
            tryVerify(() => second.rotation !== held, 1000);
            compare(first.rotation, held);
        }

        function test_backChip() {
            var chip = createTemporaryObject(backComponent, root);
            var spy = createTemporaryObject(spyComponent, root, { target: chip, signalName: "clicked" });
            compare(chip.x, 8);
            compare(chip.y, 8);
            verify(chip.activeFocusOnTab);
            mouseClick(chip);
            compare(spy.count, 1);
            verify(chip.focused);
        }
    }
}
