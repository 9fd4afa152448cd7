program Modules;

uses
  Forms,
  Orders in 'Orders.pas' {OrdersForm},
  CoreData in 'CoreData.pas' {CoreData: TDataModule},
  LookData in 'LookData.pas' {LookData: TDataModule},
  AddrFrame in 'AddrFrame.pas' {AddrFrame: TFrame},
  Customers in 'Customers.pas' {CustomersForm},
  CustomersEx in 'CustomersEx.pas' {CustomersExForm},
  ContFrame in 'ContFrame.pas' {ContFrame: TFrame},
  CustomersVip in 'CustomersVip.pas' {CustomersVipForm};

begin
end.
