/*
 * Builds the status bar banner and the filler wall line around one credit.
 */
#include "console/textutil.h"
#include "wall/wall.h"

namespace wall {

namespace {
constexpr uint8_t kBannerField = 84;
constexpr char kCredit[] = "bY tHE sCRAWLeR tEAM";
}  // namespace

rtl::PString MakeKitBanner() {
  const rtl::PString text = rtl::PString(" sCRAWLeR v1.o1 fOR pC-eXPRESS ") + kCredit + "    ";
  return " " + console::CentreText(text, kBannerField, ' ');
}

rtl::PString DefaultWallLine() {
  // 37 characters plus 20 of credit make 57, within kEntryMax.
  return rtl::PString("sCRAWLeR v1.o1 fOR pC-eXPRESS v1.2o+ ") + kCredit;
}

}  // namespace wall
