/*
 * Lists the two player engines that a preference can choose between.
 */
#pragma once

namespace kivo::account {
enum class PlayerPreference { builtInEngine, mpvEngine };
}
