// The scene-state JSON: the exact layout of the reference states, and its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/scene_state.h"
#include "launcher/state_dump.h"
#include "platform/video.h"
#include "tests/json_lite.h"
#include "tests/process.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
    saved_.lightMap = LightMap;
  }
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

Real6 FromHex(const std::string& hex) {
  Real6 r{};
  for (int i = 0; i < 6; ++i) r.bytes[i] = std::uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return r;
}

void LoadVec3s(const Json& rows, Vec3* out, int count) {
  ASSERT_EQ(rows.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) {
    out[i] = {FromHex(rows[i][0].string), FromHex(rows[i][1].string), FromHex(rows[i][2].string)};
  }
}

void LoadReals(const Json& values, Real6* out, int count) {
  ASSERT_EQ(values.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) out[i] = FromHex(values[i].string);
}

template <typename T>
void LoadIntegers(const Json& values, T* out, int count) {
  ASSERT_EQ(values.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) out[i] = T(values[i].integer);
}

std::vector<std::uint8_t> FromBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | std::uint32_t(kAlphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(std::uint8_t(bits >> count));
    }
  }
  return bytes;
}

TEST_F(StateDumpTest, ReproducesTheReferenceStatesByteForByte) {
  for (const char* name : {"state-000001.json", "state-000002.json"}) {
    SCOPED_TRACE(name);
    const std::string reference = ReadFile(std::string(TORUSDEMO_TEST_DATA) + "/reference/" + name);
    ASSERT_FALSE(reference.empty());
    const Json state = JsonReader::Parse(reference);

    FrameCount = std::uint16_t(state["FrameCount"].integer);
    AngleX = std::uint16_t(state["AngleX"].integer);
    AngleY = std::uint16_t(state["AngleY"].integer);
    AngleZ = std::uint16_t(state["AngleZ"].integer);
    CenterX = std::int32_t(state["CenterX"].integer);
    CenterY = std::int32_t(state["CenterY"].integer);
    EyeZ = std::int32_t(state["EyeZ"].integer);
    LoopIndex = std::uint16_t(state["LoopIndex"].integer);
    LoadVec3s(state["ModelVertices"], ModelVertices, kVertexCount);
    LoadReals(state["CosTable"], CosTable, kAngleCount);
    LoadReals(state["SinTable"], SinTable, kAngleCount);
    std::vector<std::uint8_t> lightMap = FromBase64(state["LightMap"].string);
    ASSERT_EQ(lightMap.size(), 65536u);
    LightMap = lightMap.data();
    std::uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = std::uint8_t(state["Palette"][i / 3][i % 3].integer);
    SetPalette(palette);
    std::memset(VertexFaces, 0xee, sizeof VertexFaces);  // the unread bytes must stay out
    for (int v = 0; v < kVertexCount; ++v) {
      const Json& row = state["VertexFaces"][v];
      for (std::size_t i = 0; i < row.size(); ++i) VertexFaces[v][i] = std::uint8_t(row[i].integer);
    }
    LoadVec3s(state["ViewVertices"], ViewVertices, kVertexCount);
    LoadVec3s(state["ViewFaceNormals"], ViewFaceNormals, kFaceCount);
    LoadIntegers(state["FaceVisible"], FaceVisible, kFaceCount);
    LoadVec3s(state["FaceNormals"], FaceNormals, kFaceCount);
    LoadVec3s(state["VertexNormals"], VertexNormals, kVertexCount);
    LoadIntegers(state["DepthKey"], DepthKey, kFaceCount);
    LoadIntegers(state["DrawOrder"], DrawOrder, kFaceCount);
    // The faces are constant: the model's own must be the reference's.
    for (int f = 0; f < kFaceCount; ++f) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(ModelFaces[f].corner[c], state["ModelFaces"][f][c].integer);
    }

    const std::string ours = SceneStateJson(std::uint64_t(state["frame"].integer));
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
    LightMap = nullptr;
  }
}

TEST_F(StateDumpTest, HasEveryGlobalInOrderAndShape) {
  ClearState();
  FrameCount = 65535;
  EyeZ = -200;
  CenterX = 100;
  CosTable[0] = Real6FromInt(1);
  SinTable[360] = Real6FromInt(-1);
  DepthKey[191] = -32768;
  const std::uint8_t row[kVertexFacesRow] = {2, 10, 20, 99, 99, 99, 99, 99};
  std::memcpy(VertexFaces[3], row, sizeof row);
  PortWrite(kDacWriteIndexPort, 255);
  for (std::uint8_t c : {63, 1, 32}) PortWrite(kDacDataPort, c);

  const std::string text = SceneStateJson(1234567890123ull);
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\n}");
  const Json state = JsonReader::Parse(text);

  const std::vector<std::string> keys = {
      "frame",       "FrameCount",   "AngleX",      "AngleY",          "AngleZ",      "CenterX",
      "CenterY",     "EyeZ",         "LoopIndex",   "ModelVertices",   "ModelFaces",  "CosTable",
      "SinTable",    "LightMap",     "Palette",     "VertexFaces",     "ViewVertices", "ViewFaceNormals",
      "FaceVisible", "FaceNormals",  "VertexNormals", "DepthKey",      "DrawOrder"};
  EXPECT_EQ(state.keys, keys);
  EXPECT_EQ(state["frame"].integer, 1234567890123);
  EXPECT_EQ(state["FrameCount"].integer, 65535);
  EXPECT_EQ(state["EyeZ"].integer, -200);
  EXPECT_EQ(state["CenterX"].integer, 100);

  const struct {
    const char* key;
    std::size_t rows, columns;  // columns 0: plain values
  } shapes[] = {{"ModelVertices", 96, 3}, {"ModelFaces", 192, 3},   {"CosTable", 361, 0},
                {"SinTable", 361, 0},     {"Palette", 256, 3},      {"VertexFaces", 96, 0},
                {"ViewVertices", 96, 3},  {"ViewFaceNormals", 192, 3}, {"FaceVisible", 192, 0},
                {"FaceNormals", 192, 3},  {"VertexNormals", 96, 3}, {"DepthKey", 192, 0},
                {"DrawOrder", 192, 0}};
  for (const auto& s : shapes) {
    ASSERT_EQ(state[s.key].size(), s.rows) << s.key;
    if (s.columns) {
      for (const Json& r : state[s.key].items) EXPECT_EQ(r.size(), s.columns) << s.key;
    }
  }
  EXPECT_EQ(state["CosTable"][0].string, "810000000000");
  EXPECT_EQ(state["CosTable"][1].string, "000000000000");
  EXPECT_EQ(state["SinTable"][360].string, "810000000080");
  EXPECT_EQ(state["ViewVertices"][95][2].string, "000000000000");
  EXPECT_EQ(state["DepthKey"][191].integer, -32768);
  EXPECT_EQ(state["Palette"][255][0].integer, 63);
  EXPECT_EQ(state["Palette"][255][1].integer, 1);
  EXPECT_EQ(state["Palette"][255][2].integer, 32);

  // A row holds its count and exactly that many face numbers.
  ASSERT_EQ(state["VertexFaces"][3].size(), 3u);
  EXPECT_EQ(state["VertexFaces"][3][1].integer, 10);
  EXPECT_EQ(state["VertexFaces"][3][2].integer, 20);
  ASSERT_EQ(state["VertexFaces"][0].size(), 1u);
  EXPECT_EQ(state["VertexFaces"][0][0].integer, 0);

  // No light map yet: 65536 zero bytes.
  const std::string& lightMap = state["LightMap"].string;
  EXPECT_EQ(lightMap.size(), 87384u);
  EXPECT_EQ(lightMap, std::string(87382, 'A') + "==");
}

TEST_F(StateDumpTest, WritesTheFileWholeOrNotAtAll) {
  ClearState();
  FrameCount = 3;
  ScratchDir dir;
  std::string error;
  const std::string path = dir / "state.json";
  ASSERT_TRUE(WriteSceneState(path, 3, error)) << error;
  EXPECT_EQ(ReadFile(path), SceneStateJson(3));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.json"});

  const std::string missing = dir / "missing/state.json";
  EXPECT_FALSE(WriteSceneState(missing, 3, error));
  EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");

  ASSERT_EQ(mkdir((dir / "taken.json").c_str(), 0755), 0);
  EXPECT_FALSE(WriteSceneState(dir / "taken.json", 3, error));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"state.json", "taken.json"}));
}

}  // namespace
