-- The transfer tables of a new site's database on SQL Server, as the site's other programs
-- use them: the outbox FicheirosEnviar, the inbox FicheirosRecebe and the client codes
-- ClientesPLW. Run it in the site database (default name Parlow) once, before the first
-- start of Dravik; Dravik itself then adds the attachment columns and creates the tables
-- Actividade and DotNetRecebe at every start.
create table FicheirosEnviar ( NumRegisto numeric (18,0) identity (1,1) not null,
  Emissor varchar (4) null, Receptor varchar (4) null, Tipo varchar (4) null,
  Contribuinte varchar (20) null, Conteudo text null, Modulo int null,
  Enviada varchar (1) null, EnviadaData varchar (20) null,
  EnviadaNomeFicheiro varchar (64) null, Tentativas int null default 0,
  Resposta int null default 0, DataEntrega varchar (20) null, HoraEntrega varchar (10) null )
GO
ALTER TABLE [dbo].[FicheirosEnviar] WITH NOCHECK ADD CONSTRAINT [PK_FicheirosEnviar] PRIMARY KEY NONCLUSTERED ( [NumRegisto] ) ON [PRIMARY]
GO
create table FicheirosRecebe ( NumRegisto numeric (18,0) identity (1,1) not null,
  Emissor varchar (4) null, Receptor varchar (4) null, Data varchar (20) null,
  NumDocumento varchar (20) null, Tipo varchar (4) null, Conteudo text null,
  Recebida varchar (1) null, RecebidaData varchar (20) null,
  RecebidaNomeFicheiro varchar (64) null, Processada varchar (1) null,
  Contribuinte varchar (20) null, IntegracaoAutomatica varchar (1) null, Modulo int null )
GO
ALTER TABLE [dbo].[FicheirosRecebe] WITH NOCHECK ADD CONSTRAINT [PK_FicheirosRecebe] PRIMARY KEY NONCLUSTERED ( [NumRegisto] ) ON [PRIMARY]
GO
create table ClientesPLW ( NumRegisto numeric (18,0) identity (1,1) not null,
  Codigo varchar (4) null, Contribuinte varchar (20) null )
GO
ALTER TABLE [dbo].[ClientesPLW] WITH NOCHECK ADD CONSTRAINT [PK_ClientesPLW] PRIMARY KEY NONCLUSTERED ( [NumRegisto] ) ON [PRIMARY]
GO
