import QtQuick
import Kivo.Ui

// The poster grid of the browsing pages: six columns of 2:3 cells, 20 units
// apart, one traversal group. Arrow keys belong to the focus traversal, and
// no current item takes the grid's focus when rows come. Reports its scroll
// position (and growth) for the endless scroll.
GridView {
    id: grid

    readonly property int columns: 6
    readonly property real gap: 20
    // Room for the focus look of the outer cards.
    readonly property real edge: 10

    // Position and the largest position, both from the top of the content.
    signal scrolled(real position, real maxExtent)

    Traversal.group: true
    keyNavigationEnabled: false
    currentIndex: -1
    highlightFollowsCurrentItem: false
    // Rows beyond the viewport exist, so Down always finds the next one.
    cacheBuffer: 2400
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: edge
    rightMargin: edge - gap
    topMargin: edge
    bottomMargin: edge
    cellWidth: (width - 2 * edge + gap) / columns
    cellHeight: (cellWidth - gap) * 3 / 2 + gap

    function reportScroll() {
        scrolled(contentY - originY + topMargin, contentHeight + topMargin + bottomMargin - height)
    }
    onContentYChanged: reportScroll()
    onContentHeightChanged: reportScroll()
}
