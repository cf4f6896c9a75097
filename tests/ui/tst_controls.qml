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
