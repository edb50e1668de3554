// Extension packages for the game-file builder: the EXTN chunk laid out as the runner reads it,
// and the description block "extensions" that makes it:
//
//   extensions
//   package NAME             a package ("package -" an empty slot, "package" alone no name)
//   file NAME [kind=K] [init=FUNCTION] [final=FUNCTION]
//                            a file of the package before it: kind 1 (the default) a native
//                            library, 4 none ("file -" an empty slot)
//   function NAME id=N [export=NAME] [call=C] [returns=real|text] [args=real,text,...]
//                            a function of the file before it; export defaults to NAME, call
//                            to 12 (plain) ("function -" an empty slot)
//   end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

struct ExtensionFunctionDesc {
    bool present = true;
    std::string name, exportName;
    int32_t id = 0, callKind = 12, returnType = 2;
    std::vector<int32_t> argumentTypes;
};
struct ExtensionFileDesc {
    bool present = true;
    std::string name, init, final;
    int32_t kind = 1;
    std::vector<ExtensionFunctionDesc> functions;
};
struct ExtensionPackageDesc {
    bool present = true;
    bool named = true;
    std::string name;
    std::vector<ExtensionFileDesc> files;
};

void GameBuilder_AddExtensions(CGameBuilder& builder, const std::vector<ExtensionPackageDesc>& packages);
// Registers the "extensions" block of the description (once).
void GameDesc_AddExtensionDirectives();
