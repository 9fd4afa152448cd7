unit AddrFrame;

interface

type
  TAddrFrame = class(TFrame)
  end;

implementation

{$R *.dfm}

end.
