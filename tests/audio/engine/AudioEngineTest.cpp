/*
 * Builds small node graphs on a real engine, renders them offline and compares samples with values
 * worked out by hand. The sources emit a constant, so a sample's value tells which path the signal
 * took: 0.1 through gains 2 and 3 gives 0.6. Tests attach nodes first, then connect them towards
 * the main mixer, and render after a change to see its effect. A parameterized set runs operations
 * that must fail against a fresh graph and checks that links, node count and sound are unchanged.
 * The last test changes the graph on one thread while another renders.
 */
#include "audio/engine/AudioEngine.h"

#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioNode.h"
#include "audio/engine/RenderPlan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <ostream>
#include <thread>

namespace {

// Both formats share one rate, so they can meet at the mixer; the mixing test uses 48000 Hz where
// it wants a refusal.
const AudioFormat kMono = AudioFormat::float32(44100, 1);
const AudioFormat kStereo = AudioFormat::float32(44100, 2);

// Every sample is `value`.
class ConstantSource : public AudioNode {
public:
    explicit ConstantSource(float value) : AudioNode(QStringLiteral("constant")), value_(value) {}
    int numberOfInputs() const override { return 0; }
    void render(AudioRenderContext& context, float* out, int frames) noexcept override {
        // The buffer is interleaved, so it holds frames times channels samples, not just frames.
        std::fill(out, out + frames * context.outputFormat().channels, value_);
    }

private:
    float value_;
};

// Multiplies its input; optionally refuses formats of more than one channel.
class GainNode : public AudioNode {
public:
    explicit GainNode(float gain, bool monoOnly = false)
        : AudioNode(QStringLiteral("gain")), gain_(gain), monoOnly_(monoOnly) {}
    Status acceptInputFormat(int bus, const AudioFormat& format) const override {
        // This check runs before the base class has its say, so a stereo format yields exactly the
        // text "mono only", which a test below compares with what connect() returns.
        if (monoOnly_ && format.channels != 1) {
            return Status::failure(QStringLiteral("mono only"));
        }
        return AudioNode::acceptInputFormat(bus, format);
    }
    void render(AudioRenderContext& context, float* out, int frames) noexcept override {
        // The input is pulled straight into the output buffer and then scaled in place, so no
        // second buffer is needed on the render path. The loop has to cover every channel: 64
        // stereo frames are 128 samples.
        context.pullInput(0, out, frames);
        for (int i = 0; i < frames * context.outputFormat().channels; ++i) {
            out[i] *= gain_;
        }
    }

private:
    float gain_;
    bool monoOnly_;
};

// Renders 64 frames and returns one sample of them. The output is interleaved stereo, so index 10
// is the left side of frame 5; with constant sources and settled volume any index would do.
// Calling it also moves the engine on by one render, which lets a changed graph take effect.
float firstSample(AudioEngine& engine) {
    return engine.renderOffline(64)[10];
}

struct Topology {
    const char* name;
    // An empty list links the source directly to the mixer.
    std::vector<float> gains; // effect nodes between source and mixer, in order
    // The source's 0.1 times all the gains: for {2, 3, 0.5} that is 0.1 * 2 * 3 * 0.5 = 0.3.
    float expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the struct's raw bytes. It has to stay in the namespace of the type.
void PrintTo(const Topology& topology, std::ostream* os) {
    *os << topology.name;
}

class AudioEngineTopologyTest : public ::testing::TestWithParam<Topology> {};

TEST_P(AudioEngineTopologyTest, RendersTheSourceThroughEveryNodeInOrder) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    ASSERT_TRUE(engine->attach(source));
    // Points at the end of the chain built so far. It owns nothing: source and the nodes vector
    // keep the objects alive while the loop moves it along.
    const AudioNode* upstream = source.get();
    std::vector<std::shared_ptr<GainNode>> nodes;
    for (float gain : GetParam().gains) {
        nodes.push_back(std::make_shared<GainNode>(gain));
        ASSERT_TRUE(engine->attach(nodes.back()));
        ASSERT_TRUE(engine->connect(*upstream, *nodes.back(), kMono));
        upstream = nodes.back().get();
    }
    // With no gains, upstream is still the source here, which makes the "direct" case.
    ASSERT_TRUE(engine->connect(*upstream, engine->mainMixerNode(), kMono));
    const std::vector<float> out = engine->renderOffline(100);
    EXPECT_NEAR(out[0], GetParam().expected, 1e-6);
    EXPECT_NEAR(out[1], GetParam().expected, 1e-6) << "mono reaches both sides";
    // 100 stereo frames are 200 samples, so 199 is the right side of the last frame.
    EXPECT_NEAR(out[199], GetParam().expected, 1e-6);
    EXPECT_EQ(engine->sampleRate(), 44100);
}

INSTANTIATE_TEST_SUITE_P(Chains, AudioEngineTopologyTest,
                         ::testing::Values(Topology{"direct", {}, 0.1f}, Topology{"one", {2}, 0.2f},
                                           Topology{"two", {2, 3}, 0.6f},
                                           Topology{"three", {2, 3, 0.5f}, 0.3f}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioEngineTest, ANewConnectionBreaksWhatWasOnThoseBuses) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    auto doubler = std::make_shared<GainNode>(2);
    ASSERT_TRUE(engine->attach(source));
    ASSERT_TRUE(engine->attach(doubler));
    ASSERT_TRUE(engine->connect(*source, *doubler, kMono));
    ASSERT_TRUE(engine->connect(*doubler, engine->mainMixerNode(), kMono));
    // The only path is source, doubler, mixer: 0.1 * 2 = 0.2.
    EXPECT_NEAR(firstSample(*engine), 0.2f, 1e-6);

    // The source's output bus can feed one input only: the doubler loses it.
    ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kMono));
    EXPECT_FALSE(engine->inputConnectionPoint(*doubler, 0).has_value());
    // The doubler still holds mixer bus 0 although nothing feeds it, so the source was given the
    // next free bus, 1.
    const auto point = engine->inputConnectionPoint(engine->mainMixerNode(), 1);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->node, source);
    EXPECT_NEAR(firstSample(*engine), 0.1f, 1e-6) << "the doubler has no input and adds silence";

    // Re-linking through the doubler breaks the source's direct link and frees mixer bus 1.
    ASSERT_TRUE(engine->connect(*source, *doubler, kMono));
    EXPECT_FALSE(engine->inputConnectionPoint(engine->mainMixerNode(), 1).has_value());
    // The doubler's link to mixer bus 0 was kept all along, so feeding it again is enough to bring
    // back 0.2. Had the direct link survived, the sum would be 0.3.
    EXPECT_NEAR(firstSample(*engine), 0.2f, 1e-6);
}

TEST(AudioEngineTest, TheMixerSumsItsBusesAndKeepsOneRate) {
    auto engine = AudioEngine::create();
    auto a = std::make_shared<ConstantSource>(0.1f);
    auto b = std::make_shared<ConstantSource>(0.25f);
    auto c = std::make_shared<ConstantSource>(0.5f);
    // c is attached as well, so that its connection below can fail only because of the format.
    for (const auto& node : {a, b, c}) {
        ASSERT_TRUE(engine->attach(node));
    }
    ASSERT_TRUE(engine->connect(*a, engine->mainMixerNode(), kMono));
    ASSERT_TRUE(engine->connect(*b, engine->mainMixerNode(), kStereo));
    // A mono and a stereo input are summed: 0.1 + 0.25 = 0.35 on the left side.
    EXPECT_NEAR(firstSample(*engine), 0.35f, 1e-6);
    // The mixer already runs at 44100 Hz, so an input at 48000 Hz is refused. The sum must stay
    // 0.35; with c in it, it would be 0.85.
    EXPECT_FALSE(engine->connect(*c, engine->mainMixerNode(), AudioFormat::float32(48000, 2)));
    EXPECT_NEAR(firstSample(*engine), 0.35f, 1e-6);
}

TEST(AudioEngineTest, TheMixerInputFormatOutlivesTheConnection) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    ASSERT_TRUE(engine->attach(source));
    // Before its first connection the bus has no valid format, so the format seen later can only
    // come from connect().
    EXPECT_FALSE(engine->mainMixerNode().inputFormat(0).isValid());
    ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kStereo));
    EXPECT_EQ(engine->mainMixerNode().inputFormat(0), kStereo);
    ASSERT_TRUE(engine->disconnectNodeInput(engine->mainMixerNode()));
    EXPECT_FALSE(engine->inputConnectionPoint(engine->mainMixerNode(), 0).has_value());
    // Disconnecting removes the link but leaves the bus's format as it was, so code that reads the
    // format after unlinking still gets the last one used.
    EXPECT_EQ(engine->mainMixerNode().inputFormat(0), kStereo);
    EXPECT_EQ(engine->mainMixerNode().inputFormat(0).commonFormat, AudioFormat::CommonFormat::Float32);
}

// A fixture graph: source -> a -> b -> mixer, plus a detached node and a node of another engine.
struct InvalidGraph {
    std::shared_ptr<AudioEngine> engine = AudioEngine::create();
    std::shared_ptr<AudioEngine> other = AudioEngine::create();
    std::shared_ptr<ConstantSource> source = std::make_shared<ConstantSource>(0.1f);
    std::shared_ptr<GainNode> a = std::make_shared<GainNode>(2);
    std::shared_ptr<GainNode> b = std::make_shared<GainNode>(3);
    // The nodes outside the chain have gains 5, 7 and 11, which are not part of the expected 0.1 *
    // 2 * 3 = 0.6. Were one of them wrongly linked into the path, the sample would change.
    std::shared_ptr<GainNode> loose = std::make_shared<GainNode>(5);
    std::shared_ptr<GainNode> foreign = std::make_shared<GainNode>(7);
    // Attached but not connected, so that connecting it in stereo can fail for its format alone
    // and not for being unattached.
    std::shared_ptr<GainNode> monoOnly = std::make_shared<GainNode>(11, true);

    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    InvalidGraph() {
        for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{source, a, b, monoOnly}) {
            EXPECT_TRUE(engine->attach(node));
        }
        EXPECT_TRUE(other->attach(foreign));
        EXPECT_TRUE(engine->connect(*source, *a, kStereo));
        EXPECT_TRUE(engine->connect(*a, *b, kStereo));
        EXPECT_TRUE(engine->connect(*b, engine->mainMixerNode(), kStereo));
    }

    // Who feeds whom, and what comes out.
    std::vector<const AudioNode*> snapshot() const {
        // Holds one entry for each input bus, in the order of attachedNodes(), with null for a bus
        // that nothing feeds. Two snapshots are equal only if every bus has the same feeder as
        // before; the raw pointers can be compared because the fixture keeps its nodes alive.
        std::vector<const AudioNode*> links;
        for (const auto& node : engine->attachedNodes()) {
            for (int bus = 0; bus < node->numberOfInputs(); ++bus) {
                const auto point = engine->inputConnectionPoint(*node, bus);
                links.push_back(point ? point->node.get() : nullptr);
            }
        }
        return links;
    }
};

struct InvalidOperation {
    const char* name;
    // Gets the graph by reference and may try to change it. The graph is built anew for each case,
    // so no case sees what another did.
    std::function<Status(InvalidGraph&)> run;
};

void PrintTo(const InvalidOperation& operation, std::ostream* os) {
    *os << operation.name;
}

class AudioEngineInvalidOperationTest : public ::testing::TestWithParam<InvalidOperation> {};

TEST_P(AudioEngineInvalidOperationTest, FailsAndLeavesTheGraphAsItWas) {
    InvalidGraph graph;
    const auto before = graph.snapshot();
    // A node without inputs adds nothing to the snapshot, so the number of nodes is compared
    // separately.
    const std::size_t nodesBefore = graph.engine->attachedNodes().size();
    // Shows that the graph sounded as expected before the operation; otherwise the same check
    // afterwards would prove little.
    EXPECT_NEAR(firstSample(*graph.engine), 0.6f, 1e-6);

    const Status status = GetParam().run(graph);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.errorMessage().isEmpty());

    EXPECT_EQ(graph.snapshot(), before);
    EXPECT_EQ(graph.engine->attachedNodes().size(), nodesBefore);
    // Renders again because the links could look untouched while the plan being rendered had
    // changed.
    EXPECT_NEAR(firstSample(*graph.engine), 0.6f, 1e-6);
}

// Each case breaks one rule and leaves the rest in order where it can: "MakeACycle" links b to a
// while a already feeds b, and "NoSuchBus" uses two attached nodes with a valid format but input
// bus 3. The last argument turns the names into test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioEngineInvalidOperationTest,
    ::testing::Values(
        InvalidOperation{"ConnectUnattachedSource",
                         [](InvalidGraph& g) { return g.engine->connect(*g.loose, *g.a, kStereo); }},
        InvalidOperation{"ConnectUnattachedDestination",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, *g.loose, kStereo); }},
        InvalidOperation{"ConnectForeignNode",
                         [](InvalidGraph& g) { return g.engine->connect(*g.foreign, *g.a, kStereo); }},
        InvalidOperation{"ConnectToItself",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, *g.a, kStereo); }},
        InvalidOperation{"MakeACycle",
                         [](InvalidGraph& g) { return g.engine->connect(*g.b, *g.a, kStereo); }},
        InvalidOperation{
            "MixerFeedsANode",
            [](InvalidGraph& g) { return g.engine->connect(g.engine->mainMixerNode(), *g.a, kStereo); }},
        InvalidOperation{"RefusedFormat",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, *g.monoOnly, kStereo); }},
        InvalidOperation{"InvalidFormat",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, *g.b, AudioFormat{}); }},
        InvalidOperation{"NoSuchBus",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, 0, *g.b, 3, kStereo); }},
        InvalidOperation{"SourceHasNoInput",
                         [](InvalidGraph& g) { return g.engine->connect(*g.a, *g.source, kStereo); }},
        InvalidOperation{"DetachTheMixer",
                         [](InvalidGraph& g) { return g.engine->detach(g.engine->mainMixerNode()); }},
        InvalidOperation{"DetachUnattached", [](InvalidGraph& g) { return g.engine->detach(*g.loose); }},
        InvalidOperation{"DetachForeign", [](InvalidGraph& g) { return g.engine->detach(*g.foreign); }},
        InvalidOperation{"AttachForeign", [](InvalidGraph& g) { return g.engine->attach(g.foreign); }},
        InvalidOperation{"AttachNothing", [](InvalidGraph& g) { return g.engine->attach(nullptr); }},
        InvalidOperation{"DisconnectUnattachedInput",
                         [](InvalidGraph& g) { return g.engine->disconnectNodeInput(*g.loose); }},
        InvalidOperation{"DisconnectUnattachedOutput",
                         [](InvalidGraph& g) { return g.engine->disconnectNodeOutput(*g.loose); }}),
    [](const auto& info) { return info.param.name; });

TEST(AudioEngineTest, ANodeThatRefusesAFormatTakesAnother) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    auto monoOnly = std::make_shared<GainNode>(2, true);
    ASSERT_TRUE(engine->attach(source));
    ASSERT_TRUE(engine->attach(monoOnly));
    const Status refused = engine->connect(*source, *monoOnly, kStereo);
    EXPECT_FALSE(refused);
    // The node's own message reaches the caller of connect() unchanged.
    EXPECT_EQ(refused.errorMessage(), "mono only");
    EXPECT_TRUE(engine->connect(*source, *monoOnly, kMono));
    // The earlier refusal left nothing behind that hinders a second try, and the bus now carries
    // the accepted format.
    EXPECT_EQ(monoOnly->inputFormat(0), kMono);
}

TEST(AudioEngineTest, DetachingANodeUnlinksItAndFreesItsOwner) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    auto node = std::make_shared<GainNode>(2);
    // Watches the node without owning it, so that its destruction can be seen at the end.
    std::weak_ptr<GainNode> watch = node;
    ASSERT_TRUE(engine->attach(source));
    ASSERT_TRUE(engine->attach(node));
    ASSERT_TRUE(engine->connect(*source, *node, kMono));
    ASSERT_TRUE(engine->connect(*node, engine->mainMixerNode(), kMono));
    ASSERT_TRUE(engine->detach(*node));
    EXPECT_EQ(node->engine(), nullptr);
    // Detaching cuts the links on both sides: the source, which fed the node, has a free output
    // again.
    EXPECT_FALSE(engine->outputConnectionPoint(*source, 0).has_value());
    // The node was the source's only way to the mixer, so silence is left.
    EXPECT_FLOAT_EQ(firstSample(*engine), 0.0f);
    // Gives up the test's own reference; after this only the engine's side can keep the node
    // alive.
    node.reset();
    // The next change reclaims the plan that still named the node.
    ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kMono));
    EXPECT_TRUE(watch.expired());
}

TEST(AudioEngineTest, TheMixerVolumeMovesWithoutAJump) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.5f);
    ASSERT_TRUE(engine->attach(source));
    ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kMono));
    (void)engine->renderOffline(64);
    // The volume goes from full to zero between two renders, the widest fall there is from this
    // level.
    engine->mainMixerNode().setOutputVolume(0.0f);
    const std::vector<float> out = engine->renderOffline(1000);
    float largestStep = 0;
    // Steps by 2 to compare samples of the same channel, the left one, in the interleaved output.
    for (std::size_t i = 2; i < out.size(); i += 2) {
        largestStep = std::max(largestStep, std::abs(out[i] - out[i - 2]));
    }
    // A sudden change would be one step of 0.5. With steps under 0.01 the fall must be spread over
    // more than 50 frames, and the next line requires it to be over within the 1000 rendered.
    EXPECT_LT(largestStep, 0.01f);
    EXPECT_FLOAT_EQ(out.back(), 0.0f);
    // The first sample is still near the old level of 0.5, so the fall starts from there.
    EXPECT_GT(out[0], 0.45f);
}

TEST(AudioEngineTest, EngineKeysAreNeverReused) {
    std::uint64_t previous = 0;
    for (int i = 0; i < 50; ++i) {
        // The engine is a temporary and is gone when this statement ends. A key taken from its
        // address could come back in the next round; these have to keep growing, and the first
        // must be above 0.
        const std::uint64_t key = AudioEngine::create()->key();
        EXPECT_GT(key, previous);
        previous = key;
    }
}

// Re-links the chain as the effect chain does, while another thread renders all along: every
// sample must be one the topologies can produce, and the sanitizers must stay quiet.
TEST(AudioEngineTest, RelinkingWhileRenderingNeverGlitches) {
    auto engine = AudioEngine::create();
    auto source = std::make_shared<ConstantSource>(0.1f);
    ASSERT_TRUE(engine->attach(source));
    ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kStereo));
    std::atomic<bool> done{false};
    // Counted on the render thread and checked on this one after the join, since a failing sample
    // is easier to report once rendering has ended.
    std::atomic<int> strange{0};
    std::thread renderer([&] {
        std::vector<float> block(512 * 2);
        while (!done.load()) {
            engine->render(block.data(), 512);
            for (float v : block) {
                // 0 is heard while the mixer is unlinked, 0.1 on the direct link, 0.2 through
                // first alone (0.1 * 2) and 0.6 through both (0.1 * 2 * 3). Any other value means
                // a block was rendered from a half-changed graph or from invalid memory.
                const bool known = std::abs(v) < 1e-6f || std::abs(v - 0.1f) < 1e-6f ||
                                   std::abs(v - 0.2f) < 1e-6f || std::abs(v - 0.6f) < 1e-6f;
                strange += known ? 0 : 1;
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Both nodes are new in each pass and the loop's references end with it, while the
        // renderer may still be working with them. Their memory must therefore outlast these
        // pointers.
        auto first = std::make_shared<GainNode>(2);
        auto second = std::make_shared<GainNode>(3);
        ASSERT_TRUE(engine->attach(first));
        ASSERT_TRUE(engine->attach(second));
        ASSERT_TRUE(engine->disconnectNodeInput(engine->mainMixerNode()));
        ASSERT_TRUE(engine->connect(*source, *first, kStereo));
        // Even passes link both nodes and odd passes only first, so the renderer meets chains of
        // two lengths; in odd passes second is attached but unlinked.
        if (i % 2 == 0) {
            ASSERT_TRUE(engine->connect(*first, *second, kStereo));
            ASSERT_TRUE(engine->connect(*second, engine->mainMixerNode(), kStereo));
        } else {
            ASSERT_TRUE(engine->connect(*first, engine->mainMixerNode(), kStereo));
        }
        ASSERT_TRUE(engine->disconnectNodeInput(*first));
        ASSERT_TRUE(engine->disconnectNodeOutput(*first));
        ASSERT_TRUE(engine->detach(*first));
        // In even passes second still feeds the mixer at this point, so detach() has to cut that
        // link itself.
        ASSERT_TRUE(engine->detach(*second));
        ASSERT_TRUE(engine->connect(*source, engine->mainMixerNode(), kStereo));
    }
    done.store(true);
    // After the join the last block has been counted and the buffer is no longer in use.
    renderer.join();
    EXPECT_EQ(strange.load(), 0);
}

} // namespace
