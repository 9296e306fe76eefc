#pragma once

#include <QString>

// Points LV2_PATH at a folder of links to a few installed bundles (swh "amp", the mda set and
// the core specifications) and the tests' own worker plug-in, so plug-in discovery in tests does
// not depend on what else is installed. Call before the first use of the LV2 host; later calls return the same folder.
namespace Lv2TestBundles {

QString install();

inline const char* const kAmp = "http://plugin.org.uk/swh-plugins/amp";
inline const char* const kMdaStereo = "http://drobilla.net/plugins/mda/Stereo";
inline const char* const kMdaDelay = "http://drobilla.net/plugins/mda/Delay";
// Its gain control takes effect once the host's worker has answered the plug-in.
inline const char* const kWorkerGain = "urn:velmora:test:worker-gain";

} // namespace Lv2TestBundles
