// The one set-up of the process services, and what happens to a program that forgets it.
#include "app/Runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/LocatorShow.h"
#include "foundation/Assert.h"
#include "image/ImageLibrary.h"
#include "support/TempDir.h"

namespace dax::app {
namespace {

// Runs `open` and turns its assertion failure into the death the test expects.
template <class F>
void DieOnAssertion(F open) {
  try {
    open();
  } catch (const EAssertionFailed& e) {
    std::fputs(e.what(), stderr);
    std::abort();
  }
}

struct RuntimeTest : ::testing::Test {
  void SetUp() override {
    // Each death test runs in a fresh process: nothing of this one's set-up carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dax::test::WriteFileBytes(dir.File("Project.dax"),
                              "[Main]\nColorManagement=sRGB\n[Times]\nopt_slidescount=1\n"
                              "opt_synchpos1=1000\n[Slide1]\npicture=a.bmp\n");
  }
  TOpenResult Open() {
    return TLocatorShowOpener("/opt/daxviewer").OpenProject(dir.File("Project.dax"));
  }
  dax::test::TTempDir dir;
};

TEST_F(RuntimeTest, AForgottenServiceFailsLoudlyAtItsFirstUse) {
  EXPECT_DEATH(DieOnAssertion([this] { Open(); }), "Colour switches not set");
  EXPECT_DEATH(DieOnAssertion([this] {
                 image::SetColorSwitches(false, std::nullopt);
                 TOpenResult opened = Open();
                 static_cast<TLocatorShow&>(*opened.show).Pictures().OpenImage("a.bmp");
               }),
               "Image loaders not registered");
}

TEST_F(RuntimeTest, AfterTheSetUpShowsOpenAndDecode) {
  SetUpRuntime({});
  TOpenResult opened = Open();
  ASSERT_TRUE(opened.show) << opened.errorText;
  image::TDaxImage picture = static_cast<TLocatorShow&>(*opened.show).Pictures().OpenImage("a.bmp");
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture.IsPlaceholder());  // the file is missing: the placeholder, not a failure
}

}  // namespace
}  // namespace dax::app
