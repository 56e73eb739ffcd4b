-- Exposed values follow
local x = 1
function Expose(table)
    if x then table.inner = 1; end
    table.after = 2;
end
Expose table.again = "x";
