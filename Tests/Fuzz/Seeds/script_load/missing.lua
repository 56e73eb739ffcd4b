function Expose(table)
end
  function Init(this,table)
end
function Reset(this) -- comment
end
local function Update(this,dt,table)
end
