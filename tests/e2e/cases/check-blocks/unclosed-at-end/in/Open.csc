CSC Open VERSION 2
  PURPOSE "no END follows"
