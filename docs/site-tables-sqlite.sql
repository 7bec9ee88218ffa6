-- The transfer tables of a new site's embedded database (SqlServer "sqlite:"), as the site's
-- other programs use them: the outbox FicheirosEnviar, the inbox FicheirosRecebe and the
-- client codes ClientesPLW. Run it once, before the first start of Dravik, on the file
-- Parlow.sqlite in the program folder; Dravik itself then adds the attachment columns and
-- creates the tables Actividade and DotNetRecebe at every start.
create table FicheirosEnviar (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  Emissor varchar (4), Receptor varchar (4), Tipo varchar (4), Contribuinte varchar (20),
  Conteudo text, Modulo int, Enviada varchar (1), EnviadaData varchar (20),
  EnviadaNomeFicheiro varchar (64), Tentativas int default 0, Resposta int default 0,
  DataEntrega varchar (20), HoraEntrega varchar (10));
create table FicheirosRecebe (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  Emissor varchar (4), Receptor varchar (4), Data varchar (20), NumDocumento varchar (20),
  Tipo varchar (4), Conteudo text, Recebida varchar (1), RecebidaData varchar (20),
  RecebidaNomeFicheiro varchar (64), Processada varchar (1), Contribuinte varchar (20),
  IntegracaoAutomatica varchar (1), Modulo int);
create table ClientesPLW (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  Codigo varchar (4), Contribuinte varchar (20));
