#pragma once

// The tabs of the settings window, in their order.
enum class SettingsTab { general, playback, library, about };
