pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Kivo.Ui

Item {
    id: root
    width: 800
    height: 600

    // Catches the keys that a tile lets pass.
    Item {
        id: keyCatcher
        property var passed: []
        anchors.fill: parent
        Keys.onPressed: event => passed.push(event.key)
    }

    Component {
        id: tileComponent
        FocusableTile {
            width: 200
            height: 300
        }
    }

    // A vertical list of horizontal rows of tiles: 600 x 400 viewport,
    // rows 300 high, tiles 200 wide.
    Component {
        id: rowsComponent
        ListView {
            width: 600
            height: 400
            model: 8
            spacing: 0
            delegate: ListView {
                id: rowView
                required property int index
                objectName: "row" + index
                width: 600
                height: 300
                orientation: ListView.Horizontal
                // Every card exists, so the test can focus any of them.
                cacheBuffer: 2000
                model: 10
                delegate: FocusableTile {
                    required property int index
                    objectName: "tile" + rowView.index + "_" + index
                    width: 200
                    height: 300
                }
            }
        }
    }

    TestCase {
        name: "FocusableTile"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            if (item.contentItem && item.contentItem !== item) {
                var inContent = findNamed(item.contentItem, name);
                if (inContent)
                    return inContent;
            }
            for (var i = 0; i < item.children.length; ++i) {
                var hit = findNamed(item.children[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }

        // The card, once the row made it (rows make their off-screen cards
        // over the following frames).
        function tile(list, name) {
            tryVerify(function () {
                return findNamed(list, name) !== null;
            }, 3000, name);
            return findNamed(list, name);
        }

        function test_focusedScale_data() {
            return [{ tag: "card", given: 1.02, shown: 1.02 }, { tag: "too large", given: 1.5, shown: 1.1 },
                    { tag: "below one", given: 0.5, shown: 1 }, { tag: "sidebar entry", given: 1, shown: 1 }];
        }
        function test_focusedScale(data) {
            var tile = createTemporaryObject(tileComponent, keyCatcher, { focusedScale: data.given });
            var frame = findNamed(tile, "focusFrame");
            compare(tile.scale, 1);
            verify(!frame.visible);
            tile.forceActiveFocus();
            verify(tile.focused);
            tryCompare(tile, "scale", data.shown);
            tryCompare(frame, "opacity", 1);
            keyCatcher.forceActiveFocus();
            verify(!tile.focused);
            tryCompare(tile, "scale", 1);
            tryCompare(frame, "visible", false);
        }

        function test_selectKeysAndClick() {
            var tile = createTemporaryObject(tileComponent, keyCatcher);
            var spy = createTemporaryObject(signalSpyComponent, root, { target: tile, signalName: "selected" });
            keyCatcher.passed = [];
            tile.forceActiveFocus();
            var keys = [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space, Qt.Key_Select];
            for (var i = 0; i < keys.length; ++i)
                keyClick(keys[i]);
            compare(spy.count, 4);
            compare(keyCatcher.passed.length, 0);
            // Arrow keys are not the tile's: they go on to the traversal.
            keyClick(Qt.Key_Down);
            compare(keyCatcher.passed, [Qt.Key_Down]);
            keyCatcher.forceActiveFocus();
            mouseClick(tile);
            verify(tile.focused);
            compare(spy.count, 5);
        }

        function test_withoutSelectTakesFocusButDoesNothing() {
            var tile = createTemporaryObject(tileComponent, keyCatcher, { selectable: false });
            var spy = createTemporaryObject(signalSpyComponent, root, { target: tile, signalName: "selected" });
            keyCatcher.passed = [];
            mouseClick(tile);
            verify(tile.focused);
            var frame = findNamed(tile, "focusFrame");
            compare(frame.outlineWidth, 1.4);
            compare(frame.outlineColor, Theme.accent);
            tryCompare(frame, "opacity", 1);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space);
            compare(spy.count, 0);
            // "Does nothing": the keys are left to whoever is above.
            compare(keyCatcher.passed, [Qt.Key_Return, Qt.Key_Space]);
        }

        function test_autofocus() {
            var plain = createTemporaryObject(tileComponent, keyCatcher);
            verify(!plain.focused);
            var tile = createTemporaryObject(tileComponent, keyCatcher, { autofocus: true });
            verify(tile.focused);
            verify(tile.activeFocusOnTab);
        }

        function test_focusCentresInRowsAndList() {
            var list = createTemporaryObject(rowsComponent, root);
            waitForRendering(list);
            var row = findNamed(list, "row0");
            // The card at the right edge of the first row: centred in the row,
            // the list stays at its start.
            tile(list, "tile0_2").forceActiveFocus();
            tryCompare(row, "contentX", 200);
            compare(list.contentY, 0);
            // The last card of a row clamps at the row's end.
            tile(list, "tile0_9").forceActiveFocus();
            tryCompare(row, "contentX", 1400);
            // A card in the second row: the outer list centres the row,
            // the row centres the card.
            var second = findNamed(list, "row1");
            tile(second, "tile1_4").forceActiveFocus();
            tryCompare(list, "contentY", 300 + 150 - 200);
            tryCompare(second, "contentX", 800 + 100 - 300);
        }

        function test_scrollIsAnimated() {
            var list = createTemporaryObject(rowsComponent, root);
            waitForRendering(list);
            var row = findNamed(list, "row0");
            var seen = [];
            var record = function () {
                seen.push(row.contentX);
            };
            row.contentXChanged.connect(record);
            tile(list, "tile0_5").forceActiveFocus();
            tryCompare(row, "contentX", 800, 1000);
            row.contentXChanged.disconnect(record);
            // Steps between the start and the end, not one jump.
            verify(seen.length > 1 && seen[0] > 0 && seen[0] < 800, "steps: " + seen);
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }
    }
}
