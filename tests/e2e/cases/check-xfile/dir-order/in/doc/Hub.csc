-- Each citation is looked for beside this file, then in lib1, then in lib2.
ENTITY Hub VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Style VERSION 1
  PURPOSE "Joins what the folders hold"
  OFFERS A VERSION 2
  USES B
  USES D VERSION 5
  COMPOSED OF
    c : C
END
