#pragma once

#include <QString>

// Points LV2_PATH at a folder of links to a few installed bundles (swh "amp", the mda set, the
// 3 Band EQ with its X11 UI and the core specifications) and the tests' own three bundles, so plug-in
// discovery in tests does not depend on what else is installed. Call before the first use of the LV2 host;
// later calls return the same folder.
namespace Lv2TestBundles {

QString install();

inline const char* const kAmp = "http://plugin.org.uk/swh-plugins/amp";
inline const char* const kMdaStereo = "http://drobilla.net/plugins/mda/Stereo";
inline const char* const kMdaDelay = "http://drobilla.net/plugins/mda/Delay";
// Its gain control takes effect once the host's worker has answered the plug-in.
inline const char* const kWorkerGain = "urn:velmora:test:worker-gain";
inline const char* const kMdaCombo = "http://drobilla.net/plugins/mda/Combo";
inline const char* const kThreeBandEq = "http://distrho.sf.net/plugins/3BandEQ";
// Described, never run (no binary): no author or project, markup in its name, and control
// ports whose ranges are a single value (fixed), reversed, and a plain one (level).
inline const char* const kOddPorts = "urn:velmora:test:odd-ports";
inline const char* const kMdaLeslie = "http://drobilla.net/plugins/mda/Leslie";
// Of the presets for swh "amp" in the tests' preset bundle, the one with state beyond its port.
inline const char* const kColouredAmpPreset = "urn:velmora:test:preset:coloured";

} // namespace Lv2TestBundles
