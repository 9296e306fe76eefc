#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

// One second-order section (RBJ cookbook forms), run in double precision so that the low bands
// stay clean at 48 kHz.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static Biquad peaking(double sampleRate, double centre, double octaves, double gainDb) {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2 * std::numbers::pi * std::min(centre, sampleRate * 0.49) / sampleRate;
        const double sinW = std::sin(w0);
        const double alpha = sinW * std::sinh(std::numbers::ln2 / 2 * octaves * w0 / sinW);
        const double a0 = 1 + alpha / a;
        Biquad q;
        q.b0 = (1 + alpha * a) / a0;
        q.b1 = -2 * std::cos(w0) / a0;
        q.b2 = (1 - alpha * a) / a0;
        q.a1 = q.b1;
        q.a2 = (1 - alpha / a) / a0;
        return q;
    }

    static Biquad lowPass(double sampleRate, double cutoff) {
        const double w0 = 2 * std::numbers::pi * cutoff / sampleRate;
        const double alpha = std::sin(w0) / std::numbers::sqrt2; // Butterworth: Q = 1/sqrt(2)
        const double cosW = std::cos(w0);
        const double a0 = 1 + alpha;
        Biquad q;
        q.b0 = (1 - cosW) / 2 / a0;
        q.b1 = (1 - cosW) / a0;
        q.b2 = q.b0;
        q.a1 = -2 * cosW / a0;
        q.a2 = (1 - alpha) / a0;
        return q;
    }
};

// The running state of one section on one channel (transposed direct form II).
struct BiquadState {
    double z1 = 0, z2 = 0;

    double process(const Biquad& q, double x) {
        const double y = q.b0 * x + z1;
        z1 = q.b1 * x - q.a1 * y + z2;
        z2 = q.b2 * x - q.a2 * y;
        return y;
    }
};
