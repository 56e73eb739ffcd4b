counter = (counter or 0) + 1
function Expose(table)
    table.steps = 3;
end
function Init(this, table)
    table.steps = 3
end
function Reset( this )
end
function Update(this, dt, table)
    table.steps = table.steps - 1
end
local v = VE.Vec3(1, 2, 3) + VE.Vec3(4, 5, 6)
local w = v * 2
print(w.x, w.y, w.z)
