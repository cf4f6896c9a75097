import QtQuick
import Kivo.Screens

// One cell of a library grid: a title's poster card, or after the last
// title the progress tile of the next page or its failure with "Try again".
PosterGridCell {
    required property LibraryController controller

    titleCount: controller.itemCount
    loadingMore: controller.tail === LibraryAreas.LoadingMore
    failureText: controller.loadMoreError
    retryText: qsTr("Try again")
    cardName: "libraryCard_"
    retryName: "tryAgainButton"
}
