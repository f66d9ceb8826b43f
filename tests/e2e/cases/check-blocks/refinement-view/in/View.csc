REFINEMENT VIEW Old
  PURPOSE "a withdrawn form"
  END VIEW
END
