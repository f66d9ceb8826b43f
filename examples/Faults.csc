-- A document with mistakes, to show how vorn check reports them.
CSC Valve VERSION 1
  STATUS RATIFIED
  STATUS HYPOTHESIS
  PURPOSE "Opens and closes the water line"
  PURPOSE "A second purpose"
  VARIANT Size = Big
  EXTENSION Quick
    KIND PATTERN
  END

CSC Valve VERSION 2
  PURPOSE "The same name again, and no END"
