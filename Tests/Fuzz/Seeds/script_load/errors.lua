function Expose(table)
end
function Init(this,table)
end
function Reset(this)
end
function Update(this,dt,table)
end
error("broken on load")
