#include "host/parameter_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/block_records.h"
#include "host/block_tree.h"
#include "records/blocks.h"
#include "tests/allocation/counting_allocator.h"
#include "tests/parameter_host_test.h"
#include "tests/target_limits.h"
#include "tests/double_bits.h"

namespace {

using Violations = std::vector<std::string>;
using Words = std::vector<std::int32_t>;

// Used both as a time beyond every key and as a key's value; the two cases follow different rules,
// since a time read from an encoding must be finite while a value need not be.
constexpr double kInf = std::numeric_limits<double>::infinity();
// What a caller's buffer holds where the host must not write.
constexpr double kUntouched = -12345.0;


// One block's content as the records carry it: the save record appends words, the load record hands out
// what is there from the start, and no more.
class WordBlock {
public:
  // Both records carry this object's address as their host data, which is how the static callbacks
  // find their way back to the words.
  explicit WordBlock(Words content = {}) : words(std::move(content)) {
    save_.hostData = this;
    save_.writeInt32 = write;
    load_.hostData = this;
    load_.readInt32 = read;
  }
  // A copy would keep records that point at the block it was copied from, so copying is ruled out.
  WordBlock(const WordBlock &) = delete;
  WordBlock &operator=(const WordBlock &) = delete;

  // Does not clear the words: a second save through the same block is appended behind the first.
  const HostSaveRecord *saveRecord() const { return &save_; }
  // Reading starts over at the first word.
  const HostLoadRecord *loadRecord() {
    readAt = 0;
    return &load_;
  }

  // Public so that a test can compare the raw encoding, and can check with readAt that a load
  // consumed it to the last word.
  Words words;
  std::size_t readAt = 0;

private:
  // The count is in words, not bytes, so values + count is the end of the range.
  static void write(void *data, const std::int32_t *values, std::int32_t count) {
    auto &block = *static_cast<WordBlock *>(data);
    block.words.insert(block.words.end(), values, values + count);
  }
  // Returns how many words were delivered, which is less than asked when the block runs out: asked
  // for 2 with 1 left, it hands over 1 and returns 1. That short count is how a load can notice a
  // truncated encoding.
  static std::int32_t read(void *data, std::int32_t *values, std::int32_t count) {
    auto &block = *static_cast<WordBlock *>(data);
    std::int32_t delivered = 0;
    for (; delivered < count && block.readAt < block.words.size(); ++delivered)
      values[delivered] = block.words[block.readAt++];
    return delivered;
  }

  // Value-initialised because the constructor sets just the host data and one callback of each
  // record; the remaining members must not hold garbage.
  HostSaveRecord save_{};
  HostLoadRecord load_{};
};

// Calls through the records, as the module makes them.
class ParameterServicesTest : public ParameterHostTest {
protected:
  // Created, given its value and named without a group.
  HostParamHandle make(std::int32_t dataType, const char *name, const ParameterValue &held) {
    // Every call takes the next parameter number, so adding a make() to a test shifts the #n in
    // the violation and journal texts it expects.
    const HostParamHandle handle = vparm.create(dataType, kHostParamEnvelope);
    vparm.setValue(handle, held.data());
    vparm.setup(handle, name, nullptr, nullptr, nullptr, "", nullptr);
    return handle;
  }
  // getValue into a buffer that shows which places the host wrote.
  ParameterValue read(HostParamHandle handle, double time) {
    // Three places even for a number, so that a write past the first double shows up as a changed
    // marker instead of a stray memory write.
    ParameterValue buffer = {kUntouched, kUntouched, kUntouched};
    vparm.getValue(handle, time, nullptr, buffer.data());
    return buffer;
  }
  // Everything the host keeps of a parameter's value, bit for bit.
  Words encodingOf(HostParamHandle handle) {
    // Goes through the real save call, so it adds a journal entry and reports a violation if the
    // handle is not live.
    WordBlock block;
    vparm.save(handle, block.saveRecord());
    return block.words;
  }

  // References to the services' own records. The services are a member of the base class, which is
  // built first, so they exist by the time these are bound.
  const HostVParmFuncs &vparm = parameters.parameterFuncs();
  const HostEnvelopeFuncs &envelopes = parameters.envelopeFuncs();
  const HostChannelFuncs &channels = parameters.channelFuncs();
};

// The keys end up as 1 at time 0, 3 at time 2 and -1 at time 3. At 0.5 the value is 1 + 0.5 * (3 -
// 1) / 2 = 1.5, and at 2.5 it is 3 + 0.5 * (-1 - 3) = 1. The held 9 must not appear anywhere,
// since keys take precedence over it.
TEST_F(ParameterServicesTest, NumberIsLinearBetweenKeysAndConstantOutsideThem) {
  const HostParamHandle falloff = make(kHostParamFloat, "Falloff", {9.0});
  // Out of order on purpose: the keys sort by time.
  parameters.setKey(falloff, 2.0, {3.0});
  // Lies before the key already set, so appending without sorting would give wrong values between
  // 0 and 2.
  parameters.setKey(falloff, 0.0, {1.0});
  parameters.setKey(falloff, 3.0, {-1.0});
  const struct {
    double time, value;
  } expected[] = {
      {-kInf, 1.0}, {-1.0, 1.0}, {0.0, 1.0},  {0.5, 1.5},  {1.0, 2.0},
      {2.0, 3.0},   {2.5, 1.0},  {3.0, -1.0}, {7.0, -1.0}, {kInf, -1.0},
  };
  // The infinite times check that the end keys are returned as they are; blending towards an
  // infinite time would give NaN or infinity.
  for (const auto &point : expected) {
    EXPECT_EQ(read(falloff, point.time), (ParameterValue{point.value, kUntouched, kUntouched}))
        << "at time " << point.time << ": a number fills one double of the buffer";
    // The host's own view has to agree with what the module reads through the record.
    EXPECT_EQ(parameters.valueAt(falloff, point.time)[0], point.value);
  }
  vparm.destroy(falloff);
}

// Time 1 is a quarter of the way from key 0 to key 4, so the channels are 0 + 8/4 = 2, 1 - 4/4 = 0
// and a constant 2. Had the first key at 4 survived, the result would be 1, 0.5 and 2.
TEST_F(ParameterServicesTest, ColourBlendsEveryChannelAndTheHeldValueRulesWithoutKeys) {
  const HostParamHandle color = make(kHostParamColor, "Color", {0.25, 0.5, 0.75});
  EXPECT_EQ(read(color, 5.0), (ParameterValue{0.25, 0.5, 0.75}));

  parameters.setKey(color, 0.0, {0.0, 1.0, 2.0});
  parameters.setKey(color, 4.0, {4.0, -1.0, 2.0});
  parameters.setKey(color, 4.0, {8.0, -3.0, 2.0}); // replaces the key at 4
  // Fatal on failure, because a duplicate key at time 4 would make the blended values below
  // meaningless.
  ASSERT_EQ(parameters.parameter(color)->envelope.keys().size(), 2u);
  EXPECT_EQ(read(color, 1.0), (ParameterValue{2.0, 0.0, 2.0}));

  // With keys, a new held value waits: the keys give the value until they go.
  const double held[3] = {0.5, 0.5, 0.5};
  vparm.setValue(color, held);
  EXPECT_EQ(read(color, 1.0), (ParameterValue{2.0, 0.0, 2.0}));
  // Uncovers the value set while the keys were in charge, which proves that setValue stored it and
  // did not drop it.
  parameters.clearKeys(color);
  EXPECT_EQ(read(color, 1.0), (ParameterValue{0.5, 0.5, 0.5}));
  vparm.destroy(color);
}

// Pins the word layout. A double takes two words, high word first: 2.0 is 0x40000000, 0. The
// number has 3 leading words, 2 for its held value, 1 for the key count and 4 for its key at time
// 1 with value 0.5. The colour has 3 leading words, 6 for its three held channels and a key count
// of 0. Both come to 10 words.
TEST_F(ParameterServicesTest, EncodingIsVersionTypeEnvelopeHeldValueAndKeysInWords) {
  const HostParamHandle falloff = make(kHostParamFloat, "Falloff", {2.0});
  parameters.setKey(falloff, 1.0, {0.5});
  const HostParamHandle color = make(kHostParamColor, "Color", {1.0, 1.0, 1.0});
  const struct {
    HostParamHandle parameter;
    Words words;
  } cases[] = {
      {falloff, {1, 16, -1, 0x40000000, 0, 1, 0x3FF00000, 0, 0x3FE00000, 0}},
      {color, {1, 81, -1, 0x3FF00000, 0, 0x3FF00000, 0, 0x3FF00000, 0, 0}},
  };
  for (const auto &expected : cases) EXPECT_EQ(encodingOf(expected.parameter), expected.words);
  vparm.destroy(color);
  vparm.destroy(falloff);
}

TEST_F(ParameterServicesTest, SaveAndLoadCarryKeyedParametersBitForBit) {
  // A quiet NaN: the 32-bit ABIs hand doubles back through the x87 stack, which would quiet a signalling one.
  const double payloadNaN = fromBits(0x7FF8000000000123u);
  // The smallest positive double; it would turn into zero if anything on the way flushed
  // denormals.
  const double denormal = fromBits(1);
  const struct {
    std::int32_t dataType;
    ParameterValue held;
    std::vector<ParameterKey> keys;
  } cases[] = {
      {kHostParamFloat, {0.1}, {}},
      {kHostParamColor, {-0.0, denormal, payloadNaN}, {}},
      {kHostParamFloat,
       {2.0},
       {{-1e300, {kInf}}, {1.0 / 3.0, {-0.0}}, {0.1, {payloadNaN}}, {7.5, {std::numeric_limits<double>::max()}}}},
      {kHostParamColor,
       {1.0, 1.0, 1.0},
       {{0.0, {0.1, 0.2, 0.3}}, {0.04, {denormal, -kInf, 1e-308}}, {1e9, {-1.5, payloadNaN, 42.0}}}},
  };
  // Values are compared by their bits because ordinary equality fails both ways here: NaN differs
  // from itself, and -0.0 equals 0.0.
  for (const auto &source : cases) {
    const HostParamHandle saved = make(source.dataType, "Saved", source.held);
    for (const ParameterKey &key : source.keys) parameters.setKey(saved, key.time, key.value);
    WordBlock block;
    EXPECT_EQ(vparm.save(saved, block.saveRecord()), 1);

    // Starts with other held values and a key at 99, so that a load which merged with the old
    // content, or left part of it, would be caught by the key count and the encoding below.
    const HostParamHandle loaded = make(source.dataType, "Loaded", {5.0, 6.0, 7.0});
    parameters.setKey(loaded, 99.0, {8.0, 9.0, 10.0});
    EXPECT_EQ(vparm.load(loaded, block.loadRecord()), 1);
    EXPECT_EQ(block.readAt, block.words.size()) << "the load reads the whole encoding";

    const ParameterEnvelope &envelope = parameters.parameter(loaded)->envelope;
    ASSERT_EQ(envelope.keys().size(), source.keys.size());
    // A number encodes one channel. The 6 and 7 given to the loaded parameter lie outside what the
    // encoding carries, so the further channels are not compared for it.
    const int channels = source.dataType == kHostParamColor ? 3 : 1;
    for (int channel = 0; channel < channels; ++channel) {
      EXPECT_EQ(bitsOf(envelope.held()[channel]), bitsOf(source.held[channel]));
      for (const ParameterKey &key : source.keys) {
        // Reading exactly at a key must return the key's own value. Blending with weight 0 would
        // not do: 0 times an infinite neighbour is NaN, and adding zeros can lose the sign of
        // -0.0.
        const ParameterValue value = parameters.valueAt(loaded, key.time);
        EXPECT_EQ(bitsOf(value[channel]), bitsOf(key.value[channel])) << "key at " << key.time;
      }
    }
    // Saving the loaded parameter again covers what the loop does not look at, such as the key
    // times, the type and the envelope code.
    EXPECT_EQ(encodingOf(loaded), block.words);
    EXPECT_EQ(parameters.parameter(loaded)->name, "Loaded") << "the name is the module's, not the file's";
    vparm.destroy(loaded);
    vparm.destroy(saved);
  }
}

// The same calls against the host's block records instead of the bare word list: the encoding has
// to sit between beginBlock and endBlock, and the load must stop where the save stopped so that
// closing the block raises no violation.
TEST_F(ParameterServicesTest, EncodingTravelsInsideAHostBlockAndComesBackWhole) {
  const HostParamHandle saved = make(kHostParamColor, "Color", {1.0, 1.0, 1.0});
  parameters.setKey(saved, 0.0, {0.1, 0.2, 0.3});
  parameters.setKey(saved, 2.0, {0.4, 0.5, 0.6});
  // A list for findBlock, closed by the entry with id 0; beginBlock takes just its first entry.
  const HostBlockIdent colr[] = {{0x434F4C52, "COLR"}, {0, nullptr}};
  BlockTree tree;
  BlockWriter writer(tree, 0);
  const HostSaveRecord &save = *writer.record();
  save.beginBlock(save.hostData, &colr[0], 0);
  vparm.save(saved, &save);
  save.endBlock(save.hostData);
  // The tree is read below, so the writer is finished first, and its violations are checked before
  // any reading starts.
  writer.finish();
  EXPECT_EQ(writer.violations, Violations{});

  const HostParamHandle loaded = make(kHostParamColor, "Color", {0.0, 0.0, 0.0});
  BlockReader reader(tree, 0);
  const HostLoadRecord &load = *reader.record();
  // Fatal on failure: without the block entered, the load would run against the wrong position and
  // the later checks would say nothing useful.
  ASSERT_EQ(load.findBlock(load.hostData, colr), colr[0].id);
  EXPECT_EQ(vparm.load(loaded, &load), 1);
  load.endBlock(load.hostData);
  reader.finish();
  EXPECT_EQ(reader.violations, Violations{});
  EXPECT_EQ(encodingOf(loaded), encodingOf(saved));
  vparm.destroy(loaded);
  vparm.destroy(saved);
}

// A keyed number, whose encoding the cases below damage; the words by index:
// 0 version, 1 data type, 2 envelope code, 3-4 held value, 5 key count, 6-9 first key, 10-13 second key.
class DamagedEncodingTest : public ParameterServicesTest {
protected:
  // The source is parameter #1 and is gone before the target is made, so the target is #2, the
  // number in the expected texts. Its held value and key differ from the source's, so even a
  // partly applied load changes its encoding.
  void SetUp() override {
    const HostParamHandle saved = make(kHostParamFloat, "Saved", {2.0});
    parameters.setKey(saved, 0.0, {1.0});
    parameters.setKey(saved, 1.0, {3.0});
    good = encodingOf(saved);
    vparm.destroy(saved);
    target = make(kHostParamFloat, "Target", {0.25});
    parameters.setKey(target, 5.0, {0.75});
    before = encodingOf(target);
  }
  // The target has to go before the base class shuts the services down, or it would be reported as
  // still alive.
  void TearDown() override {
    vparm.destroy(target);
    ParameterServicesTest::TearDown();
  }
  // Loads words into the target and returns what the host reported; the target must come out as it went in.
  Violations loadInto(Words words) {
    WordBlock block(std::move(words));
    // A refused load returns 0, a successful one 1. Comparing the encodings afterwards covers
    // type, held value and keys together, so a load has to check the whole encoding before it
    // changes anything.
    EXPECT_EQ(vparm.load(target, block.loadRecord()), 0);
    EXPECT_EQ(encodingOf(target), before);
    // Taking the violations also empties the host's list, so the next round starts from none and
    // the fixture does not count these as failures.
    return host.takeViolations();
  }

  Words good, before;
  HostParamHandle target = nullptr;
};

// Saved words come only from the host's own save: an encoding cut short is the module's doing, which
// handed over the wrong block or read into the host's words.
TEST_F(DamagedEncodingTest, EveryTruncationIsAViolationAndLeavesTheParameterAsItWas) {
  // 3 leading words, 2 for the held value, 1 for the key count and 2 keys of 4 words each make 14.
  ASSERT_EQ(good.size(), 14u);
  // Runs from the empty block to 13 words; the complete encoding is left out because it would
  // load.
  for (std::size_t length = 0; length < good.size(); ++length) {
    const Violations violations = loadInto(Words(good.begin(), good.begin() + length));
    ASSERT_EQ(violations.size(), 1u) << length << " words";
    const std::string &problem = violations[0];
    // rfind with position 0 tests for a prefix. The text between prefix and ending varies with the
    // place of the cut, so it is not compared here.
    EXPECT_EQ(problem.rfind("LWVParmFuncs 2: load into #2: the encoding ends ", 0), 0u) << problem;
    EXPECT_NE(problem.find("; the parameter keeps its value"), std::string::npos) << problem;
  }
}

// Each impossible content is named; a sound encoding of the other data type is a colour's block loaded
// into a number.
TEST_F(DamagedEncodingTest, ImpossibleContentIsNamedAndLeavesTheParameterAsItWas) {
  // One word is replaced per case. Read as a colour, words 3 to 8 serve as the held value and word
  // 9, the low half of the first key's 1.0, as a key count of 0, so the mismatch with the
  // parameter's type is what remains to report. A count of 3 runs out after the second key, at
  // word 13. High word 0x7FF80000 makes the first time NaN, and 0 in word 10 turns the second time
  // from 1.0 into 0.0, equal to the first.
  const struct {
    std::size_t word;
    std::int32_t value;
    const char *problem;
  } cases[] = {
      {0, 2, "the encoding has version 2, not 1"},
      {1, 17, "the encoding has the data type 17, neither 16 nor 81"},
      // Read as a colour the words still parse (the key count falls on a zero word).
      {1, 81, "the encoding has the data type 81, the parameter 16"},
      {5, -1, "the encoding has the key count -1, outside 0 to 65536"},
      {5, 65537, "the encoding has the key count 65537, outside 0 to 65536"},
      {5, 3, "the encoding ends inside key 3 of 3"},
      {6, 0x7FF80000, "the encoding has key 1 of 2 at a time that is not finite"},
      {10, 0, "the encoding has key 2 of 2 at a time not after the key before"},
  };
  for (const auto &damage : cases) {
    SCOPED_TRACE(damage.problem);
    // A fresh copy per case, so that one damage does not carry over into the next.
    Words words = good;
    words[damage.word] = damage.value;
    EXPECT_EQ(loadInto(words), Violations{"LWVParmFuncs 2: load into #2: " + std::string(damage.problem) +
                                          "; the parameter keeps its value"});
  }
}

TEST_F(ParameterServicesTest, CopyTakesValueKeysAndTypeButKeepsNameGroupAndHandle) {
  const HostEnvGroupHandle group = envelopes.createGroup(nullptr, "VX_Mistbank");
  // An envelope code other than the destination's, and likewise a different data type, so that the
  // checks below can tell copied fields from kept ones.
  const HostParamHandle source = vparm.create(kHostParamColor, 7);
  const double held[3] = {0.1, 0.2, 0.3};
  vparm.setValue(source, held);
  vparm.setup(source, "Color", nullptr, nullptr, nullptr, "", nullptr);
  parameters.setKey(source, 1.0, {1.0, 2.0, 3.0});
  parameters.setKey(source, 2.0, {4.0, 5.0, 6.0});
  const HostParamHandle destination = vparm.create(kHostParamFloat, kHostParamEnvelope);
  vparm.setup(destination, "Falloff", group, nullptr, nullptr, channels.groupText(group), nullptr);

  EXPECT_EQ(vparm.copy(destination, source), 1);
  const ParameterServices::Parameter &copied = *parameters.parameter(destination);
  EXPECT_EQ(copied.dataType, kHostParamColor);
  EXPECT_EQ(copied.envType, 7);
  EXPECT_EQ(encodingOf(destination), encodingOf(source));
  // Halfway between the keys at 1 and 2, which also shows that the former number now fills three
  // channels.
  EXPECT_EQ(read(destination, 1.5), (ParameterValue{2.5, 3.5, 4.5}));
  EXPECT_EQ(copied.name, "Falloff");
  EXPECT_EQ(copied.group, group);
  EXPECT_EQ(copied.channelText, "/VX_Mistbank");

  // The copy owns its keys: a later key on the source stays there.
  parameters.setKey(source, 3.0, {7.0, 8.0, 9.0});
  EXPECT_EQ(copied.envelope.keys().size(), 2u);
  // Both parameters go before the group: giving back a group that a parameter still belongs to is
  // a violation.
  vparm.destroy(destination);
  vparm.destroy(source);
  envelopes.destroyGroup(group);
}

TEST_F(ParameterServicesTest, CreationRefusesDataTypesThisHostLacks) {
  // The neighbours of 16 and 81 together with 0 and -1, so a check by range instead of by exact
  // value would let some of them through.
  for (const std::int32_t dataType : {0, -1, 15, 17, 80, 82}) {
    EXPECT_EQ(vparm.create(dataType, kHostParamEnvelope), nullptr);
    EXPECT_EQ(host.takeViolations(),
              Violations{"LWVParmFuncs 2: created with the data type " + std::to_string(dataType) +
                         ", neither 16 (a number) nor 81 (a colour)"});
  }
  // A refused creation returns null and must not leave a half-made parameter behind, which would
  // be reported at shutdown.
  EXPECT_EQ(parameters.liveParameters(), 0u);
}

// What a call with a bad handle or argument may see, and must not change.
struct Scene {
  const HostVParmFuncs &vparm;
  const HostEnvelopeFuncs &envelopes;
  const HostChannelFuncs &channels;
  HostParamHandle live, dead;
  HostEnvGroupHandle liveGroup, deadGroup;
  // An address the services did not hand out. It can be compared with known handles but must not
  // be dereferenced.
  HostParamHandle unknown;
  const HostSaveRecord *save;
  const HostLoadRecord *load; // a good encoding of a number
  double *buffer;             // room for a colour
};

TEST_F(ParameterServicesTest, EveryBadHandleOrArgumentIsANamedViolationThatChangesNothing) {
  const HostParamHandle live = make(kHostParamFloat, "Live", {4.0});
  const HostParamHandle dead = make(kHostParamFloat, "Dead", {5.0});
  // Encoded while the parameter still lives. With a sound encoding at hand, the refused load into
  // the dead handle can be blamed on the handle alone.
  WordBlock good(encodingOf(dead));
  vparm.destroy(dead);
  const HostEnvGroupHandle liveGroup = envelopes.createGroup(nullptr, "Live");
  const HostEnvGroupHandle deadGroup = envelopes.createGroup(nullptr, "Dead");
  envelopes.destroyGroup(deadGroup);
  WordBlock written;
  double buffer[3] = {6.0, 6.0, 6.0};
  const Scene scene{vparm,
                    envelopes,
                    channels,
                    live,
                    dead,
                    liveGroup,
                    deadGroup,
                    reinterpret_cast<HostParamHandle>(0x1234),
                    written.saveRecord(),
                    good.loadRecord(),
                    buffer};

  const struct {
    const char *violation;
    // A plain function pointer, to which a lambda converts only if it captures nothing; this is
    // why the calls get everything they need through the scene.
    void (*call)(const Scene &);
  } cases[] = {
      {"LWVParmFuncs 2: value read from a destroyed parameter (#2)",
       [](const Scene &s) { s.vparm.getValue(s.dead, 0.0, nullptr, s.buffer); }},
      {"LWVParmFuncs 2: value read from a null parameter",
       [](const Scene &s) { s.vparm.getValue(nullptr, 0.0, nullptr, s.buffer); }},
      {"LWVParmFuncs 2: value read from an unknown parameter",
       [](const Scene &s) { s.vparm.getValue(s.unknown, 0.0, nullptr, s.buffer); }},
      {"LWVParmFuncs 2: value read from an unknown parameter", // a group is no parameter
       [](const Scene &s) { s.vparm.getValue(s.liveGroup, 0.0, nullptr, s.buffer); }},
      {"LWVParmFuncs 2: value read from #1 into a null buffer",
       [](const Scene &s) { s.vparm.getValue(s.live, 0.0, nullptr, nullptr); }},
      {"LWVParmFuncs 2: give-back of a destroyed parameter (#2)", [](const Scene &s) { s.vparm.destroy(s.dead); }},
      {"LWVParmFuncs 2: value set on a destroyed parameter (#2)",
       [](const Scene &s) { s.vparm.setValue(s.dead, s.buffer); }},
      {"LWVParmFuncs 2: value set on #1 from a null buffer", [](const Scene &s) { s.vparm.setValue(s.live, nullptr); }},
      {"LWVParmFuncs 2: naming of a destroyed parameter (#2)",
       [](const Scene &s) { s.vparm.setup(s.dead, "Renamed", nullptr, nullptr, nullptr, "", nullptr); }},
      {"LWVParmFuncs 2: naming into a destroyed group (group#2)",
       [](const Scene &s) { s.vparm.setup(s.live, "Renamed", s.deadGroup, nullptr, nullptr, "", nullptr); }},
      {"LWVParmFuncs 2: naming of #1 without a name",
       [](const Scene &s) { s.vparm.setup(s.live, nullptr, nullptr, nullptr, nullptr, "", nullptr); }},
      {"LWVParmFuncs 2: naming of #1 with a null channel text",
       [](const Scene &s) { s.vparm.setup(s.live, "Renamed", nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"LWVParmFuncs 2: copy into a destroyed parameter (#2)", [](const Scene &s) { s.vparm.copy(s.dead, s.live); }},
      {"LWVParmFuncs 2: copy from an unknown parameter", [](const Scene &s) { s.vparm.copy(s.live, s.unknown); }},
      {"LWVParmFuncs 2: save of a destroyed parameter (#2)", [](const Scene &s) { s.vparm.save(s.dead, s.save); }},
      {"LWVParmFuncs 2: save of #1 without a save record that writes integers",
       [](const Scene &s) { s.vparm.save(s.live, nullptr); }},
      {"LWVParmFuncs 2: load into a destroyed parameter (#2)", [](const Scene &s) { s.vparm.load(s.dead, s.load); }},
      {"LWVParmFuncs 2: load into #1 without a load record that reads integers",
       [](const Scene &s) { s.vparm.load(s.live, nullptr); }},
      {"Animation Envelopes: give-back of a destroyed group (group#2)",
       [](const Scene &s) { s.envelopes.destroyGroup(s.deadGroup); }},
      {"Animation Envelopes: give-back of a null group", [](const Scene &s) { s.envelopes.destroyGroup(nullptr); }},
      {"Animation Envelopes: group created under a destroyed group (group#2)",
       [](const Scene &s) { EXPECT_EQ(s.envelopes.createGroup(s.deadGroup, "Child"), nullptr); }},
      {"Animation Envelopes: group created without a name",
       [](const Scene &s) { EXPECT_EQ(s.envelopes.createGroup(nullptr, nullptr), nullptr); }},
      {"Channel Info 2: text asked of a destroyed group (group#2)",
       [](const Scene &s) { EXPECT_STREQ(s.channels.groupText(s.deadGroup), ""); }},
      {"Channel Info 2: text asked of an unknown group", // a parameter is no group
       [](const Scene &s) { EXPECT_STREQ(s.channels.groupText(s.live), ""); }},
  };
  // Taken once before the loop, so a change made by any case also fails the cases after it.
  const Words liveBefore = encodingOf(live);
  for (const auto &misuse : cases) {
    misuse.call(scene);
    // Comparing the whole list demands exactly one violation per misuse, and emptying it keeps the
    // cases apart.
    EXPECT_EQ(host.takeViolations(), Violations{misuse.violation});
    EXPECT_EQ(encodingOf(live), liveBefore) << misuse.violation;
    EXPECT_EQ(parameters.parameter(live)->name, "Live") << misuse.violation;
    EXPECT_EQ(parameters.liveParameters(), 1u) << misuse.violation;
    // Refused creations must not add a group, and the refused give-backs must not remove the live
    // one.
    EXPECT_EQ(parameters.liveGroups(), 1u) << misuse.violation;
    EXPECT_EQ((ParameterValue{buffer[0], buffer[1], buffer[2]}), (ParameterValue{6.0, 6.0, 6.0}))
        << misuse.violation << ": a refused read writes nothing";
  }
  EXPECT_TRUE(written.words.empty()) << "a refused save writes nothing";
  vparm.destroy(live);
  envelopes.destroyGroup(liveGroup);
}

// The text is the path from the outermost group down, with a slash before each name. A group's
// parent and a parameter's group are both memberships, and each is tested by giving back the
// container too early.
TEST_F(ParameterServicesTest, GroupTextFollowsTheGroupsAndMembersGoBackFirst) {
  const HostEnvGroupHandle scene = envelopes.createGroup(nullptr, "Scene");
  const HostEnvGroupHandle fog = envelopes.createGroup(scene, "VX_Mistbank");
  const char *fogText = channels.groupText(fog);
  EXPECT_STREQ(fogText, "/Scene/VX_Mistbank");
  EXPECT_STREQ(channels.groupText(scene), "/Scene");
  // Compares the addresses, not the characters: asking again must return the same stored text,
  // since a module may keep the pointer it got first.
  EXPECT_EQ(channels.groupText(fog), fogText) << "the text lives as long as its group";
  const HostParamHandle falloff = vparm.create(kHostParamFloat, kHostParamEnvelope);
  // This naming is what makes the parameter a member of the group; creation alone does not.
  vparm.setup(falloff, "Falloff", fog, nullptr, nullptr, fogText, nullptr);
  EXPECT_EQ(parameters.parameter(falloff)->group, fog);

  envelopes.destroyGroup(scene);
  EXPECT_EQ(host.takeViolations(),
            Violations{"Animation Envelopes: give-back of group#1 while group#2 still belongs to it"});
  envelopes.destroyGroup(fog);
  EXPECT_EQ(host.takeViolations(),
            Violations{"Animation Envelopes: give-back of group#2 while parameter #1 still belongs to it"});
  vparm.destroy(falloff);
  // Neither group is given back a second time, yet none is live. An early give-back is reported
  // but still takes effect, unlike one with a bad handle.
  EXPECT_EQ(parameters.liveGroups(), 0u);
}

TEST_F(ParameterServicesTest, InstalledServicesAnswerTheModulesLookups) {
  // The lookup is a static function that takes just a name and a use mode, so it depends on the
  // services the fixture installed. It must return the address of the very record the services
  // expose, not of a copy.
  const auto *found = static_cast<const HostVParmFuncs *>(ServiceRegistry::lookup("LWVParmFuncs 2", kHostUseNow));
  ASSERT_EQ(found, &parameters.parameterFuncs());
  EXPECT_EQ(ServiceRegistry::lookup("Animation Envelopes", kHostUseNow), &parameters.envelopeFuncs());
  EXPECT_EQ(ServiceRegistry::lookup("Channel Info 2", kHostUseNow), &parameters.channelFuncs());
  const auto *time = static_cast<const HostTimeInfo *>(ServiceRegistry::lookup("LW Time Info", kHostUseNow));
  ASSERT_EQ(time, &parameters.timeInfo());
  // The pointer was fetched before the change, so the time has to be updated in place for a module
  // that looks it up once.
  parameters.setTime(1.25);
  EXPECT_EQ(time->time, 1.25);

  // Two instances' parameters of one name, found in the order of creation.
  const HostParamHandle first = make(kHostParamFloat, "Falloff", {2.0});
  const HostParamHandle second = make(kHostParamFloat, "Falloff", {3.0});
  EXPECT_EQ(parameters.findParameter("Falloff"), first);
  // The index counts the live parameters of that name from 0, so 2 is past the end here and gives
  // null.
  EXPECT_EQ(parameters.findParameter("Falloff", 1), second);
  EXPECT_EQ(parameters.findParameter("Falloff", 2), nullptr);
  EXPECT_EQ(parameters.findParameter("Exponent"), nullptr);
  found->destroy(first);
  // Destroying the first moves the second to index 0. An index is therefore good only until the
  // next destroy; keep the handle instead.
  EXPECT_EQ(parameters.findParameter("Falloff"), second);
  EXPECT_EQ(parameters.parameter(first), nullptr);
  // The host-side setters throw on a dead handle, while calls through the records report a
  // violation: a bad handle here is the test's own mistake, not the module's.
  EXPECT_THROW(parameters.setKey(first, 0.0, {1.0}), std::invalid_argument);
  found->destroy(second);
}

// The journal writes handles as numbers and data pointers as ptr, so the expected lines do not
// depend on addresses. setValue shows one value for a number and three for a colour, which the
// host takes from the parameter's type.
TEST_F(ParameterServicesTest, JournalNamesEveryCallWithItsArguments) {
  const HostEnvGroupHandle group = envelopes.createGroup(nullptr, "VX_Mistbank");
  const HostParamHandle falloff = vparm.create(kHostParamFloat, kHostParamEnvelope);
  const double two = 2.0;
  vparm.setValue(falloff, &two);
  // The group text is asked for while the arguments are evaluated, so its line comes before the
  // setup line in the journal.
  vparm.setup(falloff, "Falloff", group, nullptr, nullptr, channels.groupText(group), nullptr);
  const HostParamHandle color = vparm.create(kHostParamColor, kHostParamEnvelope);
  const double tint[3] = {1.0, 0.5, 0.1};
  vparm.setValue(color, tint);
  vparm.setup(color, "Color", nullptr, nullptr, nullptr, "", nullptr);
  double buffer[3];
  vparm.getValue(color, 0.25, nullptr, buffer);
  WordBlock block;
  vparm.save(falloff, block.saveRecord());
  vparm.load(falloff, block.loadRecord());
  const HostParamHandle exponent = vparm.create(kHostParamFloat, kHostParamEnvelope);
  vparm.copy(exponent, falloff);
  vparm.destroy(exponent);
  vparm.destroy(color);
  vparm.destroy(falloff);
  envelopes.destroyGroup(group);

  const std::vector<std::string> golden = {
      "Animation Envelopes createGroup null \"VX_Mistbank\"",
      "LWVParmFuncs 2 create 16 -1",
      "LWVParmFuncs 2 setValue #1 2",
      "Channel Info 2 groupText group#1",
      "LWVParmFuncs 2 setup #1 \"Falloff\" group#1 null null \"/VX_Mistbank\" null",
      "LWVParmFuncs 2 create 81 -1",
      "LWVParmFuncs 2 setValue #2 1 0.5 0.1",
      "LWVParmFuncs 2 setup #2 \"Color\" null null null \"\" null",
      "LWVParmFuncs 2 getValue #2 0.25 null ptr",
      "LWVParmFuncs 2 save #1 ptr",
      "LWVParmFuncs 2 load #1 ptr",
      "LWVParmFuncs 2 create 16 -1",
      "LWVParmFuncs 2 copy #3 #1",
      "LWVParmFuncs 2 destroy #3",
      "LWVParmFuncs 2 destroy #2",
      "LWVParmFuncs 2 destroy #1",
      "Animation Envelopes destroyGroup group#1",
  };
  EXPECT_EQ(parameters.journal(), golden);

  // Refused calls are journaled as they came.
  parameters.clearJournal();
  // Several arguments are bad at once, and just one violation follows per call: the handle is
  // checked before the buffer or the name. The journal line is still written in full.
  vparm.setValue(nullptr, nullptr);
  vparm.getValue(reinterpret_cast<HostParamHandle>(0x1234), -0.0, buffer, nullptr);
  // The parameter was destroyed above, yet the journal still knows it as #1, so a dead handle can
  // be traced back to its creation.
  vparm.setup(falloff, nullptr, nullptr, buffer, nullptr, nullptr, buffer);
  EXPECT_EQ(parameters.journalText(), "LWVParmFuncs 2 setValue null null\n"
                                      "LWVParmFuncs 2 getValue 0x1234 -0 ptr null\n"
                                      "LWVParmFuncs 2 setup #1 null null ptr null null ptr\n");
  EXPECT_EQ(host.takeViolations(), (Violations{"LWVParmFuncs 2: value set on a null parameter",
                                               "LWVParmFuncs 2: value read from an unknown parameter",
                                               "LWVParmFuncs 2: naming of a destroyed parameter (#1)"}));
}

// Reads into room the journal keeps allocate nothing, and are journaled all the same, in order.
TEST_F(ParameterServicesTest, ReadsIntoReservedRoomAreJournaledWithoutAllocating) {
  constexpr std::size_t kReads = 256;
  const HostParamHandle color = make(kHostParamColor, "Color", {0.25, 0.5, 0.75});
  parameters.setKey(color, 0.0, {1.0, 0.5, 0.1});
  parameters.setKey(color, 1.0, {3.0, 0.5, 0.1});
  parameters.clearJournal();
  // Cleared first and then reserved, with room for exactly the reads below and none to spare.
  parameters.reserveJournal(kReads);
  double buffer[3] = {};
  // Taken after all the setup, so the difference covers the reads alone. The checks and the
  // journal's conversion to strings, which may allocate, come after the count is compared.
  const std::size_t before = allocationCount();
  for (std::size_t read = 0; read < kReads; ++read) vparm.getValue(color, 0.5, nullptr, buffer);
  EXPECT_EQ(allocationCount() - before, 0u);
  // Halfway between the keys, the first channel is (1 + 3) / 2 = 2; the other two are equal at
  // both keys and have to come out unchanged.
  EXPECT_EQ((ParameterValue{buffer[0], buffer[1], buffer[2]}), (ParameterValue{2.0, 0.5, 0.1}));
  vparm.destroy(color);
  const std::vector<std::string> journal = parameters.journal();
  // The reads plus the destroy, which comes after the measured loop and so need not fit the
  // reserved room.
  ASSERT_EQ(journal.size(), kReads + 1);
  EXPECT_EQ(journal.front(), "LWVParmFuncs 2 getValue #1 0.5 null ptr");
  EXPECT_EQ(journal.back(), "LWVParmFuncs 2 destroy #1");
}

// Reads from several threads at once, as render threads make them: each gets its values, a read of a
// destroyed handle is still reported once per read, and every read is journaled on its thread's part.
TEST_F(ParameterServicesTest, ReadsFromSeveralThreadsAtOnceAreServedAndChecked) {
  VX_SKIP_WITHOUT_THREADS();
  constexpr int kThreads = 8;
  constexpr int kReadsEach = 200;
  const HostParamHandle falloff = make(kHostParamFloat, "Falloff", {2.0});
  parameters.setKey(falloff, 0.0, {1.0});
  parameters.setKey(falloff, 4.0, {5.0});
  const HostParamHandle dead = make(kHostParamFloat, "Dead", {5.0});
  vparm.destroy(dead);
  parameters.clearJournal();

  // One element per thread, so the counters need no lock: different elements of a vector of int
  // may be written at the same time.
  std::vector<int> wrongValues(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread)
    threads.emplace_back([&, thread] {
      // The thread number is captured by value because the loop outside changes its variable while
      // the threads run.
      for (int read = 0; read < kReadsEach; ++read) {
        // Runs through 0, 0.5 and so on up to 4, where the keys give exactly 1 + time. These are
        // exact in binary, so the comparison needs no tolerance.
        const double time = 0.5 * (read % 9);
        double value = -1.0;
        vparm.getValue(falloff, time, nullptr, &value);
        if (value != 1.0 + std::min(time, 4.0)) ++wrongValues[thread];
        // Happens at reads 0, 50, 100 and 150, so 4 times per thread and 32 times in all.
        if (read % 50 == 0) vparm.getValue(dead, time, nullptr, &value);
      }
    });
  // The counters, the violations and the journal are examined only after every thread has ended.
  for (std::thread &thread : threads) thread.join();

  EXPECT_EQ(wrongValues, std::vector<int>(kThreads, 0));
  const Violations violations = host.takeViolations();
  EXPECT_EQ(violations,
            Violations(kThreads * kReadsEach / 50, "LWVParmFuncs 2: value read from a destroyed parameter (#2)"));
  const std::vector<std::string> journal = parameters.journal();
  // 8 threads with 200 good and 4 refused reads each make 1632 entries; one lost between threads
  // would show here.
  EXPECT_EQ(journal.size(), static_cast<std::size_t>(kThreads * (kReadsEach + kReadsEach / 50)));
  // Time 0 comes up at reads 0, 9, 18 up to 198, which is 23 times per thread. The reads of the
  // dead parameter appear under #2 and are not counted.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "LWVParmFuncs 2 getValue #1 0 null ptr"), kThreads * 23);
  vparm.destroy(falloff);
}

// Stands without the fixture, which shuts the services down itself and treats leftover violations
// as failures, while here they are the expected result.
TEST(ParameterServicesShutdown, NamesWhatIsStillAliveAndRefusesEveryLaterCall) {
  ServiceRegistry host;
  ParameterServices parameters(host);
  parameters.install();
  const HostVParmFuncs &vparm = parameters.parameterFuncs();
  const HostEnvelopeFuncs &envelopes = parameters.envelopeFuncs();
  const HostEnvGroupHandle group = envelopes.createGroup(nullptr, "VX_Mistbank");
  const HostParamHandle falloff = vparm.create(kHostParamFloat, kHostParamEnvelope);
  vparm.setup(falloff, "Falloff", group, nullptr, nullptr, "/VX_Mistbank", nullptr);
  vparm.create(kHostParamColor, kHostParamEnvelope);
  // Created and given back at once: it takes number 3 and must not be in the shutdown report.
  vparm.destroy(vparm.create(kHostParamFloat, kHostParamEnvelope));
  ASSERT_TRUE(host.violations().empty());

  parameters.shutDown();
  EXPECT_EQ(host.takeViolations(), (Violations{
                                       "LWVParmFuncs 2: parameter #1 \"Falloff\" still alive at shutdown",
                                       "LWVParmFuncs 2: parameter #2 (never named) still alive at shutdown",
                                       "Animation Envelopes: group#1 \"VX_Mistbank\" still alive at shutdown",
                                   }));
  // Left uninitialised because the refused read does not fill it and nothing looks at it.
  double buffer[3];
  // After shutdown the complaint names the function called instead of the handle, even for handles
  // that were live until then.
  vparm.getValue(falloff, 0.0, nullptr, buffer);
  vparm.destroy(falloff);
  envelopes.destroyGroup(group);
  parameters.channelFuncs().groupText(group);
  EXPECT_EQ(host.takeViolations(), (Violations{
                                       "LWVParmFuncs 2: getValue called after the host shut down",
                                       "LWVParmFuncs 2: destroy called after the host shut down",
                                       "Animation Envelopes: destroyGroup called after the host shut down",
                                       "Channel Info 2: groupText called after the host shut down",
                                   }));
  // The registry goes last, since the services report to it; once they are shut down it has
  // nothing of its own to add.
  host.shutDown();
  EXPECT_TRUE(host.takeViolations().empty());
}

// The record's functions get no pointer to their services, so they must find the living object by
// themselves and cope when there is none. The registry is declared outside the inner scope because
// it has to outlive the services and take the report.
TEST(ParameterServicesShutdown, ARecordKeptPastItsServicesReportsToTheHost) {
  ServiceRegistry host;
  HostVParmFuncs kept;
  {
    ParameterServices parameters(host);
    // A copy of the record, not a reference: its function pointers stay callable after the
    // services are gone, whereas the original record goes with them.
    kept = parameters.parameterFuncs();
  }
  EXPECT_EQ(kept.create(kHostParamFloat, kHostParamEnvelope), nullptr);
  EXPECT_EQ(host.takeViolations(),
            Violations{"Parameter services: a record function called while no ParameterServices lives"});
}

} // namespace
