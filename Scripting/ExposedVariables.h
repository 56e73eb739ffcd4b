#pragma once
// The variables a script exposes, found in its source text. A script declares them in its Expose
// function, one assignment per statement, the three parts separated by white space and the default
// followed directly by ';':
//   function Expose(table)
//       table.speed = 5;           -- int
//       table.gravity = 0.5;       -- double
//       table.open = false;        -- bool
//       table.label = "door";      -- string
//       table.target = VE.Vec3;    -- Vector3 (Init must then store a real VE.Vec3 there)
//   end
// The scan ends at the first word "end" after the block starts.
#include <string>

class Script;

// Scans the file and appends one record per usable declaration to the script's exposed list.
// A file that cannot be opened appends nothing. Always returns 1.
int ParseExposedVariables(const std::string& path, Script& script);

// The type of a default literal: 1 with `typeName` set, or 8 when the literal is unusable (a
// vector literal not ending in 2, 3 or 4, such as a constructor call, or an empty literal).
int DeduceScriptType(const std::string& literal, std::string& typeName);
