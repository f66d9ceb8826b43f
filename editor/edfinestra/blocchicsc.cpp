// The blocks that follow a CSC in its file: concrete forms (BINDING) and the verification
// plan (VERIFICATION). A new one is an empty skeleton at the end of the CSC's file, to be
// filled in the text box.
#include "edazioni/blocchi.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

std::string Finestra::creaBlocco(const Json& m) {
  const std::string& csc = str(m, "csc");
  const bool forme = str(m, "cosa") == "forme";
  const std::string file = fileDiCsc(csc);
  if (file.empty()) return tx(Tx::connectorNotInFolder, {csc});
  std::string versione;
  for (const LoadedFile& f : caricati)
    if (f.file == file)
      if (const Json* b = bloccoDi(f.report, "CSC", csc)) versione = str(*b, "versione");
  if (versione.empty()) return tx(Tx::versionNotFound, {csc});
  std::string blocco = "VERIFICATION " + csc + " VERSION " + versione + "\nEND\n";
  if (forme) {
    const std::string& nome = str(m, "nome");
    if (std::string error = nomeBlocco(nome); !error.empty()) return error;
    // Forms of a CSC are told apart by name in any file of the folder.
    for (const LoadedFile& f : caricati)
      for (const Json& b : arr(f.report, "blocchi"))
        if (blockType(b) == BlockType::binding && str(b, "nome") == csc && member(b, "nome_proprio") != nullptr &&
            str(b, "nome_proprio") == nome)
          return tx(Tx::formsNameTaken, {nome});
    blocco = "BINDING " + csc + " VERSION " + versione + " AS " + nome + "\n  STATUS HYPOTHESIS\nEND\n";
  }
  return modificaFile(file, [&](std::string_view text, const Json&) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return edited(out + blocco);
  });
}
