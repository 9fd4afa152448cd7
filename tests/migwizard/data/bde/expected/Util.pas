unit Util;

interface

function Percent(Part, Whole: Double): Double;

implementation

function Percent(Part, Whole: Double): Double;
begin
  if Whole = 0 then
    Result := 0
  else
    Result := Part * 100 / Whole;
end;

end.
