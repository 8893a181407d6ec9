// The shared filter library exports exactly its four entry points.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace {

// Reads the shared library as raw bytes and walks its ELF tables, without loading it or running
// any of its code. The test reads the whole image, checks its size and magic, picks the 32-bit or
// 64-bit structures by the class byte, and compares the sorted names that one template collects.
// Those checks come first because the template takes the bytes for ELF as they are.
std::vector<uint8_t> readWhole(const char *path) {
    std::vector<uint8_t> bytes;
    if (FILE *file = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

// The names that the dynamic symbol table defines with global or weak binding.
template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*Bind)(unsigned char)>
std::vector<std::string> definedDynamicSymbols(const std::vector<uint8_t> &image) {
    Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        // Copied out rather than cast in place, since a table's offset in the byte buffer need not
        // suit the structure's alignment.
        std::memcpy(&section, image.data() + header.e_shoff + i * header.e_shentsize,
                    sizeof section);
        if (section.sh_type != SHT_DYNSYM) continue;
        Shdr strings;
        // For a dynamic symbol section, sh_link is the index of the section holding its names.
        std::memcpy(&strings, image.data() + header.e_shoff + section.sh_link * header.e_shentsize,
                    sizeof strings);
        for (size_t at = 0; at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
            Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + at, sizeof symbol);
            const unsigned char bind = Bind(symbol.st_info);
            // An undefined symbol is an import, not an export; local binding is not visible to
            // other modules.
            if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.emplace_back(
                reinterpret_cast<const char *>(image.data() + strings.sh_offset + symbol.st_name));
        }
    }
    // Table order is up to the linker; sorting lets the test compare against one fixed list,
    // capitals first.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned char bind32(unsigned char info) {
    return ELF32_ST_BIND(info);
}
unsigned char bind64(unsigned char info) {
    return ELF64_ST_BIND(info);
}

TEST(Exports, AreExactlyTheFourEntryPoints) {
    const std::vector<uint8_t> image = readWhole(WPG_FILTER_LIBRARY);
    // An unopened file gives an empty vector, so this also stops the test before it indexes the
    // identification bytes.
    ASSERT_GT(image.size(), size_t{EI_NIDENT}) << "cannot read " << WPG_FILTER_LIBRARY;
    ASSERT_EQ(std::memcmp(image.data(), ELFMAG, SELFMAG), 0);
    const bool elf32 = image[EI_CLASS] == ELFCLASS32;
    EXPECT_EQ(elf32, sizeof(void *) == 4) << "the library is built for the test's own target";
    const std::vector<std::string> names =
        elf32 ? definedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, bind32>(image)
              : definedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, bind64>(image);
    EXPECT_THAT(names, ::testing::ElementsAre("DllMain", "fltInfo", "fltLoad", "fltSave"));
}

} // namespace
