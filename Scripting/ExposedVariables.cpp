/*
 * Reads a script's source as words split at white space, without running it, and records the
 * literal, name and deduced type of the declarations in its Expose block. The scan alternates
 * between two states: waiting for a name, then waiting for a word that ends in ';'. The type comes
 * from the literal's text alone.
 */
#include "Scripting/ExposedVariables.h"

#include <fstream>

#include "Scripting/Script.h"

int DeduceScriptType(const std::string& literal, std::string& typeName) {
    if (literal.empty()) return 8;  // a lone ";" has no kind
    if (literal == "true" || literal == "false") {
        typeName = "bool";
        return 1;
    }
    if (literal.find('.') != std::string::npos) {
        if (literal.find(".V") != std::string::npos) {
            switch (literal.back()) {
            case '2': typeName = "Vector2"; break;
            case '3': typeName = "Vector3"; break;
            case '4': typeName = "Vector4"; break;
            default: return 8;
            }
        } else {
            typeName = "double";
        }
        return 1;
    }
    typeName = literal.back() == '"' ? "string" : "int";
    return 1;
}

int ParseExposedVariables(const std::string& path, Script& script) {
    std::ifstream file(path);
    if (!file) return 1;
    bool inside = false;
    bool expectingName = false;
    std::string name;
    std::string word;
    while (file >> word) {
        if (word.size() >= 6 && word.compare(0, 6, "Expose") == 0) {
            // Also in a comment, and again later: the block (re)starts here.
            inside = true;
            expectingName = true;
            continue;
        }
        if (!inside) continue;
        if (expectingName) {
            // Shorter words, such as "--" or "end", are not names and fall through to the end
            // check. "table.speed" has 11 characters and gives "speed".
            if (word.size() > 6) {
                const size_t dot = word.find('.');
                name = dot == std::string::npos ? word : word.substr(dot + 1);
                expectingName = false;
                continue;
            }
        } else {
            if (word == "=") continue;
            // For "table.speed = 5;" the word here is "5;", so the literal is "5" and the type
            // "int".
            if (word.back() == ';') {
                const std::string literal = word.substr(0, word.size() - 1);
                expectingName = true;
                std::string typeName;
                if (DeduceScriptType(literal, typeName) == 1) script.exposedVariables.push_back({literal, name, typeName});
                continue;
            }
        }
        if (word == "end") break;
    }
    return 1;
}
