#pragma once
// Folders and programs a test finds by path. Each program's build writes the
// values it has into a small source of its own (kb_path_definitions), so no
// other source holds the checkout's folder. Using a name the program's build
// does not give fails at link time.
namespace kb_test_paths {
extern const char* const KB_TEST_FIXTURES;  // <the program's folder>/tests/fixtures
extern const char* const KB_SOURCE_DIR;     // the checkout's top
extern const char* const KB_TEST_OUTPUT;    // <build>/test-artefacts
extern const char* const KB_TEST_FONTCONFIG; // <build>/test-fonts/fonts.conf: the fonts every test sees
extern const char* const KB_KESTRABEL_BINARY;
extern const char* const KB_TESTHOST_BINARY;
extern const char* const KB_COM_TEST_SERVER;
extern const char* const KB_MARLIX3_PATH;
extern const char* const KB_SULKAN3;
extern const char* const KB_DOVREN3;
extern const char* const KB_RECORDING_ENGINE;
extern const char* const TESSOR_FIXTURES;
}  // namespace kb_test_paths

#define KB_TEST_FIXTURES ::kb_test_paths::KB_TEST_FIXTURES
#define KB_SOURCE_DIR ::kb_test_paths::KB_SOURCE_DIR
#define KB_TEST_OUTPUT ::kb_test_paths::KB_TEST_OUTPUT
#define KB_TEST_FONTCONFIG ::kb_test_paths::KB_TEST_FONTCONFIG
#define KB_KESTRABEL_BINARY ::kb_test_paths::KB_KESTRABEL_BINARY
#define KB_TESTHOST_BINARY ::kb_test_paths::KB_TESTHOST_BINARY
#define KB_COM_TEST_SERVER ::kb_test_paths::KB_COM_TEST_SERVER
#define KB_MARLIX3_PATH ::kb_test_paths::KB_MARLIX3_PATH
#define KB_SULKAN3 ::kb_test_paths::KB_SULKAN3
#define KB_DOVREN3 ::kb_test_paths::KB_DOVREN3
#define KB_RECORDING_ENGINE ::kb_test_paths::KB_RECORDING_ENGINE
#define TESSOR_FIXTURES ::kb_test_paths::TESSOR_FIXTURES
