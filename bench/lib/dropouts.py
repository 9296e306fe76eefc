# Dropouts in a load bench's recording of a sink: runs of 8 or more frames below 0.005 of full scale
# between the first and the last loud frame of the left channel.
import struct
import wave


def gaps(path):
    """The start of each dropout in seconds into the sound, or None when nothing loud was recorded."""
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    left = struct.unpack('<%dh' % (len(data) // 2), data)[::w.getnchannels()]
    first = next((i for i, v in enumerate(left) if abs(v) > 1600), None)
    last = next((i for i in range(len(left) - 1, -1, -1) if abs(left[i]) > 1600), None)
    if first is None:
        return None
    found, run = [], 0
    for i, v in enumerate(left[first:last]):
        if abs(v) < 164:
            run += 1
        else:
            if run >= 8:
                found.append((i - run) / w.getframerate())
            run = 0
    return found


def count(found):
    return -1 if found is None else len(found)
