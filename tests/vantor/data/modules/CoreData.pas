unit CoreData;

interface

type
  TCoreData = class(TDataModule)
  end;

implementation

{$R *.dfm}

end.
