// The scene-state JSON: the exact layout of the reference states, and its file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/state_dump.h"
#include "platform/video.h"
#include "scene/scene_state.h"
#include "tests/scratch_dir.h"

namespace {

// Binary mode keeps the line ends as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets the write index once and then streams 768 bytes: the DAC moves on to the next colour after
// every third one. Starting with the index also makes it independent of where an earlier test
// stopped writing.
void SetPalette(const std::uint8_t* dac6) {
  PortWrite(kDacWriteIndexPort, 0);
  for (int i = 0; i < 768; ++i) PortWrite(kDacDataPort, dac6[i]);
}

// Every global the dump reads, saved at the start of a test and put back at
// its end, so that other tests in this process see the demo as they left it.
class StateDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(&saved_.modelVertices, ModelVertices, sizeof ModelVertices);
    // TearDown takes these and the centre values back by position, so the order here and there
    // must change together.
    saved_.scalars = {FrameCount, AngleX, AngleY, AngleZ, LoopIndex};
    saved_.centre = {CenterX, CenterY, EyeZ};
    std::memcpy(saved_.cos, CosTable, sizeof CosTable);
    std::memcpy(saved_.sin, SinTable, sizeof SinTable);
    std::memcpy(saved_.viewVertices, ViewVertices, sizeof ViewVertices);
    std::memcpy(saved_.viewFaceNormals, ViewFaceNormals, sizeof ViewFaceNormals);
    std::memcpy(saved_.faceVisible, FaceVisible, sizeof FaceVisible);
    std::memcpy(saved_.faceNormals, FaceNormals, sizeof FaceNormals);
    std::memcpy(saved_.vertexNormals, VertexNormals, sizeof VertexNormals);
    std::memcpy(saved_.depthKey, DepthKey, sizeof DepthKey);
    std::memcpy(saved_.drawOrder, DrawOrder, sizeof DrawOrder);
    std::memcpy(saved_.vertexFaces, VertexFaces, sizeof VertexFaces);
    std::memcpy(saved_.palette, ColourRegisters(), sizeof saved_.palette);
    // Only the pointer is saved, not the map behind it. That is enough as long as tests point
    // LightMap elsewhere and do not write through it.
    saved_.lightMap = LightMap;
  }
  // GoogleTest calls this even after an ASSERT has ended the test body early, so LightMap does not
  // go on pointing into a test's local vector. A global added to SetUp needs its line here too.
  void TearDown() override {
    std::memcpy(ModelVertices, &saved_.modelVertices, sizeof ModelVertices);
    FrameCount = saved_.scalars[0];
    AngleX = saved_.scalars[1];
    AngleY = saved_.scalars[2];
    AngleZ = saved_.scalars[3];
    LoopIndex = saved_.scalars[4];
    CenterX = saved_.centre[0];
    CenterY = saved_.centre[1];
    EyeZ = saved_.centre[2];
    std::memcpy(CosTable, saved_.cos, sizeof CosTable);
    std::memcpy(SinTable, saved_.sin, sizeof SinTable);
    std::memcpy(ViewVertices, saved_.viewVertices, sizeof ViewVertices);
    std::memcpy(ViewFaceNormals, saved_.viewFaceNormals, sizeof ViewFaceNormals);
    std::memcpy(FaceVisible, saved_.faceVisible, sizeof FaceVisible);
    std::memcpy(FaceNormals, saved_.faceNormals, sizeof FaceNormals);
    std::memcpy(VertexNormals, saved_.vertexNormals, sizeof VertexNormals);
    std::memcpy(DepthKey, saved_.depthKey, sizeof DepthKey);
    std::memcpy(DrawOrder, saved_.drawOrder, sizeof DrawOrder);
    std::memcpy(VertexFaces, saved_.vertexFaces, sizeof VertexFaces);
    SetPalette(saved_.palette);
    LightMap = saved_.lightMap;
  }

  // Zeroes everything the dump reads except the constant model faces.
  static void ClearState() {
    // All-zero bytes are the Real6 value 0, which the dump shows as 000000000000, so clearing the
    // memory is enough for the tables of reals.
    std::memset(ModelVertices, 0, sizeof ModelVertices);
    FrameCount = AngleX = AngleY = AngleZ = LoopIndex = 0;
    CenterX = CenterY = EyeZ = 0;
    std::memset(CosTable, 0, sizeof CosTable);
    std::memset(SinTable, 0, sizeof SinTable);
    std::memset(ViewVertices, 0, sizeof ViewVertices);
    std::memset(ViewFaceNormals, 0, sizeof ViewFaceNormals);
    std::memset(FaceVisible, 0, sizeof FaceVisible);
    std::memset(FaceNormals, 0, sizeof FaceNormals);
    std::memset(VertexNormals, 0, sizeof VertexNormals);
    std::memset(DepthKey, 0, sizeof DepthKey);
    std::memset(DrawOrder, 0, sizeof DrawOrder);
    std::memset(VertexFaces, 0, sizeof VertexFaces);
    const std::uint8_t black[768] = {};
    SetPalette(black);
    LightMap = nullptr;
  }

 private:
  // The copies in SetUp and TearDown take their size from the globals, so each array here must
  // have the element type and count of its global.
  struct {
    Vec3 modelVertices[kVertexCount];
    std::vector<std::uint16_t> scalars;
    std::vector<std::int32_t> centre;
    Real6 cos[kAngleCount], sin[kAngleCount];
    Vec3 viewVertices[kVertexCount], viewFaceNormals[kFaceCount], faceNormals[kFaceCount];
    Vec3 vertexNormals[kVertexCount];
    std::uint8_t faceVisible[kFaceCount], drawOrder[kFaceCount];
    std::int16_t depthKey[kFaceCount];
    std::uint8_t vertexFaces[kVertexCount][kVertexFacesRow];
    std::uint8_t palette[768];
    std::uint8_t* lightMap;
  } saved_;
};

// Reads two digits for each byte, in the order the bytes lie in memory. 810000000000 becomes 0x81
// and five zeros, which is 1; with 80 as the last byte it is -1, the sign being the top bit of
// that byte.
Real6 FromHex(const std::string& hex) {
  Real6 r{};
  for (int i = 0; i < 6; ++i) r.bytes[i] = std::uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return r;
}

// The count is checked before anything is written, so a longer list cannot run past the array. A
// failed ASSERT leaves only this helper: the test is marked failed, but its body goes on.
void LoadVec3s(const nlohmann::json& rows, Vec3* out, int count) {
  ASSERT_EQ(rows.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const nlohmann::json& row = rows.at(i);
    out[i] = {FromHex(row.at(0).get<std::string>()), FromHex(row.at(1).get<std::string>()),
              FromHex(row.at(2).get<std::string>())};
  }
}

void LoadReals(const nlohmann::json& values, Real6* out, int count) {
  ASSERT_EQ(values.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) out[i] = FromHex(values.at(i).get<std::string>());
}

// T follows from the array passed: bytes for FaceVisible and DrawOrder, signed 16 bits for
// DepthKey. The cast does not check the range, but a value that does not fit would come out of the
// dump changed and fail the comparison with the reference.
template <typename T>
void LoadIntegers(const nlohmann::json& values, T* out, int count) {
  ASSERT_EQ(values.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) out[i] = T(values.at(i).get<long long>());
}

// Collects six bits per character and gives out a byte whenever eight are waiting; count is the
// number still waiting. For "gQ==", g is 32 and Q is 16, so bits is 32 * 64 + 16 = 2064 with 12
// waiting; shifted right by 4 it gives 129, or 0x81. The 4 bits left at the padding are dropped.
std::vector<std::uint8_t> FromBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // Bits already given out stay above the waiting ones and in time fall off the top of the
    // unsigned word; the cast to a byte below cuts them away.
    bits = bits << 6 | std::uint32_t(kAlphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(std::uint8_t(bits >> count));
    }
  }
  return bytes;
}

// Goes the way round: the reference is parsed into the globals by the loaders above, then dumped
// again. Text equal to the file shows that the dump loses no digit and keeps the reference's key
// order and spacing.
TEST_F(StateDumpTest, ReproducesTheReferenceStatesByteForByte) {
  for (const char* name : {"state-000001.json", "state-000002.json"}) {
    SCOPED_TRACE(name);
    const std::string reference = ReadFile(std::string(TORUSDEMO_TEST_DATA) + "/reference/" + name);
    // Stops here with a clear failure if the file is missing, before the parser would throw on
    // empty text.
    ASSERT_FALSE(reference.empty());
    const nlohmann::json state = nlohmann::json::parse(reference);

    FrameCount = std::uint16_t(state.at("FrameCount").get<long long>());
    AngleX = std::uint16_t(state.at("AngleX").get<long long>());
    AngleY = std::uint16_t(state.at("AngleY").get<long long>());
    AngleZ = std::uint16_t(state.at("AngleZ").get<long long>());
    CenterX = std::int32_t(state.at("CenterX").get<long long>());
    CenterY = std::int32_t(state.at("CenterY").get<long long>());
    EyeZ = std::int32_t(state.at("EyeZ").get<long long>());
    LoopIndex = std::uint16_t(state.at("LoopIndex").get<long long>());
    LoadVec3s(state.at("ModelVertices"), ModelVertices, kVertexCount);
    LoadReals(state.at("CosTable"), CosTable, kAngleCount);
    LoadReals(state.at("SinTable"), SinTable, kAngleCount);
    // LightMap will only borrow this vector's memory, so the vector has to live until the dump has
    // been made.
    std::vector<std::uint8_t> lightMap = FromBase64(state.at("LightMap").get<std::string>());
    ASSERT_EQ(lightMap.size(), 65536u);
    LightMap = lightMap.data();
    std::uint8_t palette[768];
    // Three numbers to a colour: i = 767 is colour 255, channel 2.
    for (int i = 0; i < 768; ++i) palette[i] = std::uint8_t(state.at("Palette").at(i / 3).at(i % 3).get<long long>());
    SetPalette(palette);
    std::memset(VertexFaces, 0xee, sizeof VertexFaces);  // the unread bytes must stay out
    for (int v = 0; v < kVertexCount; ++v) {
      const nlohmann::json& row = state.at("VertexFaces").at(v);
      // Rows differ in length: the count comes first, then that many face numbers. Only these
      // bytes replace the 0xee filler, so a dump that wrote more of a row would show 238s.
      for (std::size_t i = 0; i < row.size(); ++i) VertexFaces[v][i] = std::uint8_t(row.at(i).get<long long>());
    }
    LoadVec3s(state.at("ViewVertices"), ViewVertices, kVertexCount);
    LoadVec3s(state.at("ViewFaceNormals"), ViewFaceNormals, kFaceCount);
    LoadIntegers(state.at("FaceVisible"), FaceVisible, kFaceCount);
    LoadVec3s(state.at("FaceNormals"), FaceNormals, kFaceCount);
    LoadVec3s(state.at("VertexNormals"), VertexNormals, kVertexCount);
    LoadIntegers(state.at("DepthKey"), DepthKey, kFaceCount);
    LoadIntegers(state.at("DrawOrder"), DrawOrder, kFaceCount);
    // The faces are constant: the model's own must be the reference's.
    for (int f = 0; f < kFaceCount; ++f) {
      const nlohmann::json& face = state.at("ModelFaces").at(f);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(ModelFaces[f].corner[c], face.at(c).get<long long>());
    }

    // The frame number is an argument of its own, separate from the FrameCount global, so it is
    // taken from its own key.
    const std::string ours = SceneStateJson(std::uint64_t(state.at("frame").get<long long>()));
    ASSERT_EQ(ours.size(), reference.size());
    // Compared as a bool, so that a failure does not print both texts with their long light maps.
    EXPECT_TRUE(ours == reference);
    // The vector ends with this round of the loop, so the pointer into it must go first.
    LightMap = nullptr;
  }
}

// Starts from zeros and sets a few values at the ends of their ranges or tables, so that a wrong
// sign, width or index shows in the parsed result.
TEST_F(StateDumpTest, HasEveryGlobalInOrderAndShape) {
  ClearState();
  // The largest 16-bit value: read as signed it would come out as -1.
  FrameCount = 65535;
  EyeZ = -200;
  CenterX = 100;
  CosTable[0] = Real6FromInt(1);
  SinTable[360] = Real6FromInt(-1);
  DepthKey[191] = -32768;
  const std::uint8_t row[kVertexFacesRow] = {2, 10, 20, 99, 99, 99, 99, 99};
  std::memcpy(VertexFaces[3], row, sizeof row);
  // Starting at index 255, the three bytes fill just the last colour, which checks the end of the
  // palette.
  PortWrite(kDacWriteIndexPort, 255);
  for (std::uint8_t c : {63, 1, 32}) PortWrite(kDacDataPort, c);

  // A frame number beyond 32 bits, to show that it is not cut on its way into the text.
  const std::string text = SceneStateJson(1234567890123ull);
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\n}");
  // The top-level keys as they come, in order and with any repeats, which the
  // parsed object would not keep.
  std::vector<std::string> stateKeys;
  const nlohmann::json state = nlohmann::json::parse(
      text, [&stateKeys](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Depth 1 leaves out keys of any object nested deeper.
        if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
          stateKeys.push_back(parsed.get<std::string>());
        }
        // Returning false would drop the value from the parsed state, which the checks below still
        // need.
        return true;
      });

  const std::vector<std::string> keys = {
      "frame",       "FrameCount",   "AngleX",      "AngleY",          "AngleZ",      "CenterX",
      "CenterY",     "EyeZ",         "LoopIndex",   "ModelVertices",   "ModelFaces",  "CosTable",
      "SinTable",    "LightMap",     "Palette",     "VertexFaces",     "ViewVertices", "ViewFaceNormals",
      "FaceVisible", "FaceNormals",  "VertexNormals", "DepthKey",      "DrawOrder"};
  EXPECT_EQ(stateKeys, keys);
  EXPECT_EQ(state.at("frame").get<long long>(), 1234567890123);
  EXPECT_EQ(state.at("FrameCount").get<long long>(), 65535);
  EXPECT_EQ(state.at("EyeZ").get<long long>(), -200);
  EXPECT_EQ(state.at("CenterX").get<long long>(), 100);

  const struct {
    const char* key;
    // VertexFaces is also given 0 columns, as its rows vary in length; two of them are checked
    // further down.
    std::size_t rows, columns;  // columns 0: plain values
  } shapes[] = {{"ModelVertices", 96, 3}, {"ModelFaces", 192, 3},   {"CosTable", 361, 0},
                {"SinTable", 361, 0},     {"Palette", 256, 3},      {"VertexFaces", 96, 0},
                {"ViewVertices", 96, 3},  {"ViewFaceNormals", 192, 3}, {"FaceVisible", 192, 0},
                {"FaceNormals", 192, 3},  {"VertexNormals", 96, 3}, {"DepthKey", 192, 0},
                {"DrawOrder", 192, 0}};
  for (const auto& s : shapes) {
    // An ASSERT, because the checks below index into these arrays up to their last elements.
    ASSERT_EQ(state.at(s.key).size(), s.rows) << s.key;
    if (s.columns) {
      for (const nlohmann::json& r : state.at(s.key)) EXPECT_EQ(r.size(), s.columns) << s.key;
    }
  }
  EXPECT_EQ(state.at("CosTable").at(0).get<std::string>(), "810000000000");
  EXPECT_EQ(state.at("CosTable").at(1).get<std::string>(), "000000000000");
  EXPECT_EQ(state.at("SinTable").at(360).get<std::string>(), "810000000080");
  EXPECT_EQ(state.at("ViewVertices").at(95).at(2).get<std::string>(), "000000000000");
  EXPECT_EQ(state.at("DepthKey").at(191).get<long long>(), -32768);
  EXPECT_EQ(state.at("Palette").at(255).at(0).get<long long>(), 63);
  EXPECT_EQ(state.at("Palette").at(255).at(1).get<long long>(), 1);
  EXPECT_EQ(state.at("Palette").at(255).at(2).get<long long>(), 32);

  // A row holds its count and exactly that many face numbers.
  ASSERT_EQ(state.at("VertexFaces").at(3).size(), 3u);
  EXPECT_EQ(state.at("VertexFaces").at(3).at(1).get<long long>(), 10);
  EXPECT_EQ(state.at("VertexFaces").at(3).at(2).get<long long>(), 20);
  // A vertex without faces still has its count, so the row is [0] and not empty.
  ASSERT_EQ(state.at("VertexFaces").at(0).size(), 1u);
  EXPECT_EQ(state.at("VertexFaces").at(0).at(0).get<long long>(), 0);

  // No light map yet: 65536 zero bytes.
  const std::string& lightMap = state.at("LightMap").get_ref<const std::string&>();
  // 65536 is 3 * 21845 + 1, so Base64 needs 21846 groups of four characters, 87384 in all. The
  // last group holds a single byte: two characters and two padding signs.
  EXPECT_EQ(lightMap.size(), 87384u);
  EXPECT_EQ(lightMap, std::string(87382, 'A') + "==");
}

TEST_F(StateDumpTest, WritesTheFileWholeOrNotAtAll) {
  ClearState();
  FrameCount = 3;
  ScratchDir dir;
  std::string error;
  const std::string path = dir / "state.json";
  ASSERT_TRUE(WriteSceneState(path, "--dump-state", 3, error)) << error;
  EXPECT_EQ(ReadFile(path), SceneStateJson(3));
  // The folder holds the state file alone, so no temporary file stays behind after a success.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.json"});

  // The parent folder does not exist, so the write has to fail; the message names the path as
  // given, followed by the system's reason.
  const std::string missing = dir / "missing/state.json";
  EXPECT_FALSE(WriteSceneState(missing, "--dump-state", 3, error));
  EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");

  // A folder already has the target's name, so the file cannot take its place. The listing
  // afterwards shows that the failed write left nothing extra and that the first file is still
  // there.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "taken.json"));
  EXPECT_FALSE(WriteSceneState(dir / "taken.json", "--dump-state", 3, error));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"state.json", "taken.json"}));
}

}  // namespace
