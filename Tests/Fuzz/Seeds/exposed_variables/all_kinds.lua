-- A door that opens when the player comes near.
function Expose(table)
    table.count = 5;
    table.speed = 0.5;
    table.open = false;
    table.label = "front door";
    table.offset = VE.Vec2;
    table.target = VE.Vec3;
    table.colour = VE.Vec4;
    table.made = VE.Vec3(1, 2, 3);
    table.empty = ;
    table.tight=3;
end

function Init(this,table)
end

function Reset(this)
end

function Update(this,dt,table)
end
