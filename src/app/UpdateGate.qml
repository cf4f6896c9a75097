import QtQuick
import Kivo

// Always shows the authentication gate; update prompts are laid over it.
Item {
    id: gate
    AuthGate { anchors.fill: parent; focus: true }
}
