// How the built program finds its unwind records. A check that reaches an undeclared name in a
// formula throws; through the table the linker sorts (PT_GNU_EH_FRAME) that costs what any
// other throw does. A static program that is not position-independent starts with code that
// registers every record instead, and its first throw then sorts them all (about 20 million
// instructions, more than the whole rest of a small check).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(Program, UnwindsThroughTheLinkersSortedTable) {
  std::ifstream in(VORN_BINARY, std::ios::binary);
  ASSERT_TRUE(in) << VORN_BINARY;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr head;
  std::memcpy(&head, bytes.data(), sizeof head);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(head.e_ident), 4), std::string(ELFMAG, 4));
  ASSERT_EQ(head.e_ident[EI_CLASS], ELFCLASS64);
  ASSERT_EQ(head.e_phentsize, sizeof(Elf64_Phdr));
  ASSERT_LE(head.e_phoff + head.e_phnum * sizeof(Elf64_Phdr), bytes.size());

  bool sortedTable = false, loader = false;
  for (unsigned i = 0; i < head.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, bytes.data() + head.e_phoff + i * sizeof ph, sizeof ph);
    sortedTable = sortedTable || ph.p_type == PT_GNU_EH_FRAME;
    loader = loader || ph.p_type == PT_INTERP;
  }
  EXPECT_TRUE(sortedTable) << "no PT_GNU_EH_FRAME: every throw searches unsorted records";
  // Dynamic (the sanitizer build) or static-pie: neither registers its records at start-up.
  EXPECT_TRUE(loader || head.e_type == ET_DYN)
      << "a static program that is not position-independent";
}

}  // namespace
