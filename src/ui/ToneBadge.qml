import QtQuick
import Kivo.Ui
import Kivo.Catalog

// A card's badge: its text on the colour of its tone.
BadgeChip {
    required property cardBadge badge

    text: badge.text
    color: badge.tone === BadgeTone.Accent ? Theme.accent : badge.tone === BadgeTone.Danger ? Theme.badgeDanger : Theme.badgeNeutral
}
