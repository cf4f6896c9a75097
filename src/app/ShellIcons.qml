pragma Singleton
import QtQuick
import Kivo.Ui
import Kivo.App

// The sidebar's icons: outlined while idle, filled when selected.
QtObject {
    function idle(page: int): string {
        switch (page) {
        case ShellPages.Home: return Icons.home
        case ShellPages.Search: return Icons.search
        case ShellPages.Live: return Icons.live
        case ShellPages.Movies: return Icons.movies
        case ShellPages.Series: return Icons.series
        case ShellPages.WatchLater: return Icons.watchLater
        case ShellPages.Adult: return Icons.adult
        default: return Icons.account
        }
    }
    function selected(page: int): string {
        switch (page) {
        case ShellPages.Home: return Icons.homeSelected
        case ShellPages.Search: return Icons.searchSelected
        case ShellPages.Live: return Icons.liveSelected
        case ShellPages.Movies: return Icons.moviesSelected
        case ShellPages.Series: return Icons.seriesSelected
        case ShellPages.WatchLater: return Icons.watchLaterSelected
        case ShellPages.Adult: return Icons.adultSelected
        default: return Icons.accountSelected
        }
    }
}
